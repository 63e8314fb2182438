// Expected hashes and orders come from tests/tools/shuffle_reference.py, an
// independent Python implementation whose SipHash agrees with openssl's.
#include "entry/entry.hpp"
#include "run/shuffle.hpp"
#include "model/siphash.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

using namespace zevatest;

namespace {

using Seq = std::vector<std::pair<TestId, TestDescAndFn>>;

// Ids are the positions 0..n-1, so after a shuffle an id still indexes the name list it was built
// from.
Seq make_seq(const std::vector<std::string>& names) {
    Seq seq;
    for (std::size_t i = 0; i < names.size(); ++i) {
        TestDescAndFn t;
        // Owned and unpadded, a different name form from the static ones; the form changes the
        // names hash.
        t.desc.name = TestName::owned_name(names[i]).with_padding(NamePadding::Unpadded);
        seq.emplace_back(TestId(i), std::move(t));
    }
    return seq;
}

std::vector<std::string> names_of(const Seq& seq) {
    std::vector<std::string> out;
    for (const auto& e : seq) out.emplace_back(e.second.desc.name.as_slice());
    return out;
}

// Bytes 00, 01, ... n-1, the message pattern of the reference vectors; n stays below 256 here.
std::vector<unsigned char> counting_bytes(std::size_t n) {
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i);
    return v;
}

}  // namespace

// The reference vectors of SipHash-2-4 with key 00 01 .. 0f over the
// messages 00 01 .. (len - 1).
TEST(SipHash, ReferenceVectors24) {
    // Indexed by message length 0 to 63.
    const std::uint64_t expected[64] = {
        0x726fdb47dd0e0e31, 0x74f839c593dc67fd, 0x0d6c8009d9a94f5a, 0x85676696d7fb7e2d, 0xcf2794e0277187b7,
        0x18765564cd99a68d, 0xcbc9466e58fee3ce, 0xab0200f58b01d137, 0x93f5f5799a932462, 0x9e0082df0ba9e4b0,
        0x7a5dbbc594ddb9f3, 0xf4b32f46226bada7, 0x751e8fbc860ee5fb, 0x14ea5627c0843d90, 0xf723ca908e7af2ee,
        0xa129ca6149be45e5, 0x3f2acc7f57c29bdb, 0x699ae9f52cbe4794, 0x4bc1b3f0968dd39c, 0xbb6dc91da77961bd,
        0xbed65cf21aa2ee98, 0xd0f2cbb02e3b67c7, 0x93536795e3a33e88, 0xa80c038ccd5ccec8, 0xb8ad50c6f649af94,
        0xbce192de8a85b8ea, 0x17d835b85bbb15f3, 0x2f2e6163076bcfad, 0xde4daaaca71dc9a5, 0xa6a2506687956571,
        0xad87a3535c49ef28, 0x32d892fad841c342, 0x7127512f72f27cce, 0xa7f32346f95978e3, 0x12e0b01abb051238,
        0x15e034d40fa197ae, 0x314dffbe0815a3b4, 0x027990f029623981, 0xcadcd4e59ef40c4d, 0x9abfd8766a33735c,
        0x0e3ea96b5304a7d0, 0xad0c42d6fc585992, 0x187306c89bc215a9, 0xd4a60abcf3792b95, 0xf935451de4f21df2,
        0xa9538f0419755787, 0xdb9acddff56ca510, 0xd06c98cd5c0975eb, 0xe612a3cb9ecba951, 0xc766e62cfcadaf96,
        0xee64435a9752fe72, 0xa192d576b245165a, 0x0a8787bf8ecb74b2, 0x81b3e73d20b49b6f, 0x7fa8220ba3b2ecea,
        0x245731c13ca42499, 0xb78dbfaf3a8d83bd, 0xea1ad565322a1a0b, 0x60e61c23a3795013, 0x6606d7e446282b93,
        0x6ca4ecb15c5f91e1, 0x9f626da15c9625f3, 0xe51b38608ef25f57, 0x958a324ceb064572,
    };
    // The key bytes 00..0f read as two little-endian 64-bit words.
    const std::uint64_t k0 = 0x0706050403020100, k1 = 0x0f0e0d0c0b0a0908;
    for (std::size_t len = 0; len < 64; ++len) {
        const auto msg = counting_bytes(len);
        EXPECT_EQ(siphash(2, 4, k0, k1, msg.data(), msg.size()), expected[len]) << "length " << len;
    }
}

// SipHash-1-3 with both key halves zero.
TEST(SipHash, ZeroKey13) {
    struct Case {
        std::vector<unsigned char> msg;
        std::uint64_t hash;
    };
    // Lengths 0, 3, 8, 15 and 16 cover empty input, a partial word, one whole 8-byte word, a word
    // plus a 7-byte tail, and two whole words.
    const Case cases[] = {
        {{}, 0xd1fba762150c532c},
        {{'a', 'b', 'c'}, 0xc03bc3a0042630f2},
        {counting_bytes(8), 0xead411e67ebe2eea},
        {counting_bytes(15), 0xf30eb725bb91c9ea},
        {counting_bytes(16), 0x8972188433a5c5b7},
    };
    for (const Case& c : cases) EXPECT_EQ(siphash(1, 3, 0, 0, c.msg.data(), c.msg.size()), c.hash) << c.msg.size() << " bytes";
}

// Three writes split at every a (step 3) and b (step 5), including empty writes and splits inside
// an 8-byte word, must give the one-shot hash.
TEST(SipHash, PiecewiseWritesEqualOneShot) {
    const auto msg = counting_bytes(40);
    const std::uint64_t whole = siphash(1, 3, 0, 0, msg.data(), msg.size());
    for (std::size_t a = 0; a <= msg.size(); a += 3) {
        for (std::size_t b = a; b <= msg.size(); b += 5) {
            // A fresh hasher for each split, with the same rounds and key as the one-shot call.
            SipHasher h(1, 3, 0, 0);
            h.write(msg.data(), a);
            h.write(msg.data() + a, b - a);
            h.write(msg.data() + b, msg.size() - b);
            EXPECT_EQ(h.finish(), whole) << a << " " << b;
        }
    }
}

// Each rand_u64 returns the new state and stores it; extra is left as constructed.
TEST(ShuffleRng, DrawsHashStateWithExtra) {
    Rng rng{5, 9};
    EXPECT_EQ(rng.rand_u64(), 0x59d53477e7c0ea61u);
    EXPECT_EQ(rng.state, 0x59d53477e7c0ea61u);
    EXPECT_EQ(rng.rand_u64(), 0xfaddf1ec9e8511aeu);
    EXPECT_EQ(rng.extra, 9u);
    // The third draw is 0x7a6409b1b9050082, which is 2 mod 3.
    EXPECT_EQ(rng.rand_range(10, 13), 12u);
}

// Eight one-letter owned names, hashed together in sequence order.
TEST(ShuffleNamesHash, ByteLayoutPerNameForm) {
    const std::vector<std::string> letters = {"a", "b", "c", "d", "e", "f", "g", "h"};
    EXPECT_EQ(hash_test_names(make_seq(letters)), 0x1c4500ad80571819u);

    // Hashes a one-test sequence with the given name.
    auto one = [](TestName name) {
        Seq seq(1);
        seq[0].second.desc.name = std::move(name);
        return hash_test_names(seq);
    };
    // The same text "x" hashes differently as static, owned or padded, so the hashed bytes include
    // the name's form, not only its text.
    EXPECT_EQ(one(TestName::static_name("x")), 0x6663f1ed2edfa040u);
    EXPECT_EQ(one(TestName::owned_name("x")), 0x0047b2fbc826731eu);
    EXPECT_EQ(one(TestName::static_name("x").with_padding(NamePadding::PadRight)), 0xee6cb6bbbb561c55u);
}

// Checks shuffle_tests against fixed orders for several seeds, including 0 and the largest 64-bit
// seed.
TEST(ShuffleTests, ReferenceOrders) {
    struct Case {
        std::vector<std::string> names;
        std::uint64_t seed;
        std::vector<std::string> order;
    };
    const std::vector<std::string> letters = {"a", "b", "c", "d", "e", "f", "g", "h"};
    const std::vector<std::string> mods = {"m::alpha", "m::beta", "m::gamma", "m::delta", "n::epsilon"};
    const Case cases[] = {
        {letters, 0, {"f", "c", "d", "b", "g", "a", "e", "h"}},
        {letters, 1, {"c", "h", "d", "e", "g", "a", "f", "b"}},
        {letters, 42, {"h", "b", "e", "f", "d", "a", "g", "c"}},
        {letters, 0xFFFFFFFFFFFFFFFF, {"d", "a", "b", "g", "c", "h", "f", "e"}},
        {mods, 7, {"m::beta", "m::delta", "m::alpha", "m::gamma", "n::epsilon"}},
        {mods, 123456789, {"m::alpha", "m::beta", "m::delta", "m::gamma", "n::epsilon"}},
    };
    for (const Case& c : cases) {
        Seq seq = make_seq(c.names);
        // Reorders seq in place, driven only by the seed and the test names.
        shuffle_tests(c.seed, seq);
        EXPECT_EQ(names_of(seq), c.order) << "seed " << c.seed;
        // Identities travel with their tests.
        for (const auto& [id, test] : seq) EXPECT_EQ(test.desc.name.as_slice(), c.names[id]);
    }
}

// An empty or one-test list comes back as it was, for any seed.
TEST(ShuffleTests, ShortListsStay) {
    Seq empty;
    shuffle_tests(3, empty);
    EXPECT_TRUE(empty.empty());
    for (std::uint64_t seed : {0ull, 1ull, 99ull}) {
        Seq one = make_seq({"only"});
        shuffle_tests(seed, one);
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0].first, 0u);
        EXPECT_EQ(one[0].second.desc.name.as_slice(), "only");
    }
}

TEST(ShuffleSeed, FromOptions) {
    TestOpts opts;
    // With no seed given and shuffling off, there is no seed.
    EXPECT_EQ(get_shuffle_seed(opts), std::nullopt);
    opts.shuffle_seed = 77;
    // A given seed is returned whether shuffling is on or off.
    EXPECT_EQ(get_shuffle_seed(opts), 77u);
    opts.shuffle_enabled = true;
    EXPECT_EQ(get_shuffle_seed(opts), 77u);
}

// With shuffling on and no seed, the seed is read from the real-time clock.
TEST(ShuffleSeed, WallClockWhenEnabledWithoutSeed) {
    TestOpts opts;
    opts.shuffle_enabled = true;
    auto now_ns = [] {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        // Seconds times 10^9 plus nanoseconds, the unit the seed is compared in.
        return static_cast<std::uint64_t>(ts.tv_sec) * 1000000000u + static_cast<std::uint64_t>(ts.tv_nsec);
    };
    const std::uint64_t before = now_ns();
    const std::optional<std::uint64_t> seed = get_shuffle_seed(opts);
    const std::uint64_t after = now_ns();
    ASSERT_TRUE(seed.has_value());
    // Bracketing the seed between two clock readings shows it uses the same clock and unit.
    EXPECT_GE(*seed, before);
    EXPECT_LE(*seed, after);
}

TEST(ShuffleSeed, WallClockArithmetic) {
    // One second and 5 nanoseconds give 1000000005.
    EXPECT_EQ(detail::seed_from_wall_clock(1, 5), 1000000005u);
    EXPECT_EQ(detail::seed_from_wall_clock(0, 0), 0u);
    // Year 2603: the nanosecond count no longer fits and wraps mod 2^64.
    EXPECT_EQ(detail::seed_from_wall_clock(20000000000, 123), 0x158e460913d0007bu);
}

TEST(ShuffleSeedDeathTest, ClockBefore1970IsFatal) {
    // The threadsafe style re-runs the test binary for the child, so the exit is checked in a
    // process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // guard_entry turns the fatal error into exit code 101; a -1 seconds value, a time before
    // 1970, must produce the "Failed to get system time" message.
    EXPECT_EXIT(detail::guard_entry([] { (void)detail::seed_from_wall_clock(-1, 999999999); }), testing::ExitedWithCode(101),
                "Failed to get system time");
}
