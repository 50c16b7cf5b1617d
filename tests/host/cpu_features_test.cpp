#include "norvane/host/cpu_features.h"

#include <gtest/gtest.h>

namespace {

using namespace norvane::detail;

TEST(CpuFeatures, RestrictingHidesFeaturesAndNeverAddsOne) {
  const uint32_t Detected = CpuId().Detected;
  EXPECT_EQ(CpuFeatures() & ~Detected, 0u);
  RestrictCpuFeatures(0);
  EXPECT_EQ(CpuFeatures(), 0u);
  EXPECT_FALSE(CpuHas(cfSSE2));
  RestrictCpuFeatures(cfAVX2 | cfSHA);
  EXPECT_EQ(CpuFeatures(), CpuFeatures() & (cfAVX2 | cfSHA));
  RestrictCpuFeatures(cfAll);
  EXPECT_EQ(CpuFeatures() & ~Detected, 0u);
  EXPECT_TRUE(CpuHas(0));
}

TEST(CpuFeatures, NamesRoundTrip) {
  for (TCpuFeature F : {cfSSE2, cfSSSE3, cfSSE41, cfAVX2, cfBMI1, cfBMI2, cfSHA}) {
    EXPECT_EQ(FeaturesFromNames(FeatureName(F)), uint32_t{F}) << FeatureName(F);
  }
  EXPECT_EQ(FeaturesFromNames("avx2,bogus,sha"), uint32_t{cfAVX2 | cfSHA});
  EXPECT_EQ(FeaturesFromNames(""), 0u);
  EXPECT_EQ(FeaturesFromNames("all"), cfAll);
  EXPECT_EQ(FeatureName(static_cast<TCpuFeature>(1u << 30)), "");
}

}  // namespace
