// SelectMethod: a job's transforms and lengths follow its method number.

#include <gtest/gtest.h>

#include "engine/cipher/cipher_id.h"
#include "engine/job/job_settings.h"
#include "engine/job/select_method.h"
#include "engine/modes/mode_transform.h"

namespace kv {
namespace {

TEST(SelectMethod, SetsTransformsAndLengthsOnlyForValidMethods) {
  // Method m uses entry (m - 1) / 4, so each run of four methods shares one key length: 1..4 get
  // 56 and 17..20 get 32.
  const uint32_t keyLengths[] = {56, 16, 32, 16, 32};
  for (int method = 1; method <= 20; ++method) {
    JobSettings settings(static_cast<uint8_t>(method));
    EXPECT_EQ(settings.keyLength, keyLengths[(method - 1) / 4]);
    EXPECT_EQ(settings.blockLength, 8u);
    EXPECT_EQ(settings.encrypt, encryptTransformOf(static_cast<uint8_t>(method)));
    EXPECT_NE(settings.encrypt, nullptr);
    EXPECT_NE(settings.decrypt, nullptr);
  }
  // Methods 0, 21 and 255 leave what method 3 set in place, both the key length and the
  // transforms.
  JobSettings settings(3);
  for (uint8_t bad : {0, 21, 255}) {
    settings.method = bad;
    SelectMethod(settings);
    EXPECT_EQ(settings.keyLength, 56u);
    EXPECT_EQ(settings.encrypt, encryptTransformOf(3));
  }
  // Within a cipher's four methods, CBC is second, OFB third and CFB fourth: RC5 spans 17..20 and
  // IDEA 13..16.
  EXPECT_EQ(methodNumber(CipherId::Rc5, ChainingMode::Cfb), 20);
  EXPECT_EQ(methodNumber(CipherId::Idea, ChainingMode::Cbc), 14);
  EXPECT_EQ(ofbMethodOf(14), 15);
}

}  // namespace
}  // namespace kv
