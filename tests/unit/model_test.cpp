#include <zevatest/types.hpp>

#include <gtest/gtest.h>

using namespace zevatest;

TEST(TestNameTest, WithPaddingKeepsTextAndSetsPadding) {
    TestName n = TestName::static_name("a::b");
    EXPECT_EQ(n.padding(), NamePadding::Unpadded);
    TestName aligned = std::move(n).with_padding(NamePadding::PadRight);
    EXPECT_EQ(aligned.as_slice(), "a::b");
    EXPECT_EQ(aligned.padding(), NamePadding::PadRight);
    EXPECT_EQ(aligned.form(), TestName::Form::Aligned);
    TestName owned = TestName::owned_name("x");
    EXPECT_EQ(owned.padding(), NamePadding::Unpadded);
    TestName copy = owned;
    EXPECT_EQ(copy.as_slice(), "x");
}
