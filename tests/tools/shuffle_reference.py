#!/usr/bin/env python3
"""Independent reference for the shuffle: SipHash-c-d in pure Python and the
Fisher-Yates draw, used to produce the expected orders in
tests/unit/shuffle_test.cpp.

    python3 tests/tools/shuffle_reference.py            # print the tables
    python3 tests/tools/shuffle_reference.py --openssl  # also cross-check SipHash with openssl

Names in a run carry the aligned form (2) with padding Unpadded (0).
"""
import struct
import subprocess
import sys
import tempfile

M = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & M


def sipround(v0, v1, v2, v3):
    v0 = (v0 + v1) & M; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32)
    v2 = (v2 + v3) & M; v3 = rotl(v3, 16); v3 ^= v2
    v0 = (v0 + v3) & M; v3 = rotl(v3, 21); v3 ^= v0
    v2 = (v2 + v1) & M; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32)
    return v0, v1, v2, v3


def siphash(c, d, k0, k1, data):
    v0 = k0 ^ 0x736F6D6570736575
    v1 = k1 ^ 0x646F72616E646F6D
    v2 = k0 ^ 0x6C7967656E657261
    v3 = k1 ^ 0x7465646279746573
    full = len(data) // 8 * 8
    blocks = [int.from_bytes(data[i:i + 8], "little") for i in range(0, full, 8)]
    last = ((len(data) & 0xFF) << 56) | int.from_bytes(data[full:], "little")
    for m in blocks + [last]:
        v3 ^= m
        for _ in range(c):
            v0, v1, v2, v3 = sipround(v0, v1, v2, v3)
        v0 ^= m
    v2 ^= 0xFF
    for _ in range(d):
        v0, v1, v2, v3 = sipround(v0, v1, v2, v3)
    return v0 ^ v1 ^ v2 ^ v3


def h13(data):
    return siphash(1, 3, 0, 0, data)


def u64(x):
    return struct.pack("<Q", x)


def names_hash(names, form=2, padding=0):
    b = u64(len(names))
    for n in names:
        b += u64(form) + n.encode() + b"\xff"
        if form == 2:
            b += u64(padding)
    return h13(b)


def shuffled(names, seed):
    out = list(names)
    extra = names_hash(names)
    state = seed
    for i in range(len(out)):
        state = h13(u64(state) + u64(extra))
        k = state % (len(out) - i)
        out[i], out[i + k] = out[i + k], out[i]
    return out


def openssl_siphash(c, d, key, data):
    with tempfile.NamedTemporaryFile() as f:
        f.write(data)
        f.flush()
        r = subprocess.run(["openssl", "mac", "-macopt", "hexkey:" + key.hex(), "-macopt", "size:8",
                            "-macopt", "c-rounds:%d" % c, "-macopt", "d-rounds:%d" % d, "-in", f.name,
                            "SIPHASH"], check=True, capture_output=True, text=True)
    return int.from_bytes(bytes.fromhex(r.stdout.strip()), "little")


def main():
    key = bytes(range(16))
    k0 = int.from_bytes(key[:8], "little")
    k1 = int.from_bytes(key[8:], "little")
    if "--openssl" in sys.argv:
        for n in range(64):
            msg = bytes(range(n))
            assert siphash(2, 4, k0, k1, msg) == openssl_siphash(2, 4, key, msg), n
            assert siphash(1, 3, 0, 0, msg) == openssl_siphash(1, 3, bytes(16), msg), n
        print("SipHash-2-4 and SipHash-1-3 agree with openssl for lengths 0..63")

    print("SipHash-2-4, key 00..0f, message 00..(len-1):")
    for n in range(64):
        print("  %2d 0x%016x" % (n, siphash(2, 4, k0, k1, bytes(range(n)))))
    print("SipHash-1-3, zero key:")
    for msg in [b"", b"abc", bytes(range(8)), bytes(range(15)), bytes(range(16))]:
        print("  %-40r 0x%016x" % (msg, h13(msg)))

    names = ["a", "b", "c", "d", "e", "f", "g", "h"]
    print("names hash of %r: 0x%016x" % (names, names_hash(names)))
    for seed in [0, 1, 42, 0xFFFFFFFFFFFFFFFF]:
        print("seed %d: %r" % (seed, shuffled(names, seed)))
    mods = ["m::alpha", "m::beta", "m::gamma", "m::delta", "n::epsilon"]
    for seed in [7, 123456789]:
        print("seed %d: %r" % (seed, shuffled(mods, seed)))
    sub = ["m::alpha", "m::beta", "m::gamma", "m::delta"]
    print("seed 7 (subset): %r" % (shuffled(sub, 7),))
    rng_state = 5
    extra = 9
    draws = []
    for _ in range(3):
        rng_state = h13(u64(rng_state) + u64(extra))
        draws.append("0x%016x" % rng_state)
    print("Rng{5, 9} draws: %s" % ", ".join(draws))
    print("names hash static form of ['x']: 0x%016x" % names_hash(["x"], form=0))
    print("names hash owned form of ['x']: 0x%016x" % names_hash(["x"], form=1))
    print("names hash aligned/PadRight of ['x']: 0x%016x" % names_hash(["x"], form=2, padding=1))


if __name__ == "__main__":
    main()
