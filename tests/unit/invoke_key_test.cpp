/*
 * Z85 encoding must reproduce its known eight-byte vector and must refuse three bytes, which do
 * not fill its four-byte groups. Sixteen generated invoke keys must each be 20 characters long,
 * contain no quote or backslash, and all differ from one another.
 */
#include "host/invoke_key.hpp"

#include <gtest/gtest.h>

#include <set>

using velmar::host::generate_invoke_key;
using velmar::host::z85_encode;

TEST(InvokeKey, Z85MatchesReferenceVector) {
  // The reference vector of the Z85 format: 8 bytes -> "HelloWorld".
  const uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
  auto text = z85_encode(hello);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "HelloWorld");

  const uint8_t odd[] = {1, 2, 3};
  EXPECT_FALSE(z85_encode(odd).ok());
}

TEST(InvokeKey, KeysAreTwentyCharactersAndFresh) {
  std::set<std::string> seen;
  for (int i = 0; i < 16; ++i) {
    auto key = generate_invoke_key();
    ASSERT_TRUE(key.ok()) << key.error().message;
    EXPECT_EQ(key->size(), 20u);
    EXPECT_EQ(key->find_first_of("'\"\\"), std::string::npos);
    seen.insert(*key);
  }
  EXPECT_EQ(seen.size(), 16u);
}
