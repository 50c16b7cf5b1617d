// The processor probe, the decision of the first-use measurement on given timings, and the
// choice object's forcing rules on tables of its own.
#include "norvane/host/cpu_features.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "norvane/host/kernel_choice.h"

namespace {

using namespace norvane::detail;

TEST(CpuFeatures, UsableFeaturesAreDetectedOnes) {
  EXPECT_EQ(CpuFeatures() & ~CpuId().Detected, 0u);
  EXPECT_TRUE(CpuHas(0));
}

TEST(CpuFeatures, UnknownNamesAreCollected) {
  std::string Unknown;
  EXPECT_EQ(FeaturesFromNames("avx512x, sha,,bogus", &Unknown), uint32_t{cfSHA});
  EXPECT_EQ(Unknown, "avx512x\nbogus\n");
  const std::string Accepted = AcceptedFeatureNames();
  for (const char* Name : {"sse4.1", "avx512", "sha_ni", "avx512f", "all"}) {
    EXPECT_NE(Accepted.find(Name), std::string::npos) << Name;
  }
}

TEST(CpuFeatures, NamesRoundTrip) {
  for (TCpuFeature F :
       {cfSSE2, cfSSSE3, cfSSE41, cfAVX2, cfBMI1, cfBMI2, cfSHA, cfAVX512, cfARMSHA1}) {
    EXPECT_EQ(FeaturesFromNames(FeatureName(F)), uint32_t{F}) << FeatureName(F);
  }
  EXPECT_EQ(FeaturesFromNames("avx2,bogus,sha"), uint32_t{cfAVX2 | cfSHA});
  // The flags as /proc/cpuinfo lists them, blanks around names and empty entries.
  EXPECT_EQ(FeaturesFromNames("sha_ni, avx512f,,sse4_1 "), uint32_t{cfSHA | cfAVX512 | cfSSE41});
  EXPECT_EQ(FeaturesFromNames("avx512bw"), uint32_t{cfAVX512});
  EXPECT_EQ(FeaturesFromNames("sha1"), uint32_t{cfARMSHA1}) << "x86's sha is another bit";
  EXPECT_EQ(FeaturesFromNames(""), 0u);
  EXPECT_EQ(FeaturesFromNames("all"), cfAll);
  EXPECT_EQ(FeatureName(static_cast<TCpuFeature>(1u << 30)), "");
}

// Timings of nine rounds: each round's time of the default and of each other option.
struct ChoiceCase {
  const char* Name;
  std::vector<std::vector<double>> Rounds;
  size_t Expected;
};

std::vector<std::vector<double>> Steady(size_t n, std::vector<double> Row) {
  return std::vector<std::vector<double>>(n, Row);
}

TEST(KernelChoice, DecisionOnGivenTimings) {
  std::vector<ChoiceCase> Cases = {
      {"equal: the default stays", Steady(9, {10, 10}), 0},
      {"10 % faster: taken", Steady(9, {10, 9}), 1},
      {"2 % faster, inside the margin: the default stays", Steady(9, {10, 9.8}), 0},
      {"slower: the default stays", Steady(9, {10, 11.5}), 0},
      // Measured rows: the AVX2 gathers against the scalar lanes on family 17h (slower) and
      // on 19h and 1Ah (faster); Blowfish's BMI instance on 19h (faster) and 1Ah (slower).
      {"gathers on family 17h", Steady(9, {10, 11.8}), 0},
      {"gathers on family 1Ah", Steady(9, {13.4, 9.3}), 1},
      {"bmi on family 19h", Steady(9, {400, 344}), 1},
      {"bmi on family 1Ah", Steady(9, {136, 150}), 0},
      {"the fastest of three", Steady(9, {10, 8, 7}), 2},
      {"a faster option that cannot run (zero times) loses", Steady(9, {10, 0}), 0},
  };
  // The default disturbed in three rounds (another process took the core): the slower
  // option must not win on those rounds alone.
  ChoiceCase Disturbed{"default disturbed in three rounds", Steady(9, {10, 10.4}), 0};
  for (size_t r : {1, 4, 7}) Disturbed.Rounds[r][0] = 40;
  Cases.push_back(Disturbed);
  // The option disturbed in four rounds: it is still faster in the other five.
  ChoiceCase Unlucky{"faster option disturbed in four rounds", Steady(9, {10, 8}), 1};
  for (size_t r : {0, 2, 5, 8}) Unlucky.Rounds[r][1] = 30;
  Cases.push_back(Unlucky);
  // Most rounds lost to a failed clock: too few to decide on.
  ChoiceCase Broken{"too few rounds count", Steady(9, {10, 5}), 0};
  for (size_t r = 0; r < 5; ++r) Broken.Rounds[r][0] = 0;
  Cases.push_back(Broken);
  for (const ChoiceCase& c : Cases) {
    const size_t Count = c.Rounds[0].size();
    std::vector<double> Flat;
    for (const auto& Row : c.Rounds) Flat.insert(Flat.end(), Row.begin(), Row.end());
    EXPECT_EQ(ChooseByTimings(Flat.data(), c.Rounds.size(), Count, kChoiceMargin), c.Expected)
        << c.Name;
  }
}

// Tables of their own: each is an int, which the trial counts.
int gTrials[3];
void CountingTrial(const void* Table) {
  ++gTrials[*static_cast<const int*>(Table)];
}
constexpr int kZero = 0, kOne = 1, kTwo = 2;
// "never" needs a feature bit that no processor reports.
constexpr TKernelOption kTestOptions[] = {
    {&kZero, "plain", 0}, {&kOne, "also", 0}, {&kTwo, "never", 1u << 31}};

TEST(KernelChoice, ForcingFollowsTheRules) {
  static TKernelChoice Choice{"test", kTestOptions, 3, CountingTrial};
  EXPECT_FALSE(Choice.Runnable(2));
  const void* First = Choice.Table();
  // The measurement ran the two runnable options alike and never the third.
  EXPECT_EQ(gTrials[0], gTrials[1]);
  EXPECT_EQ(gTrials[0], static_cast<int>(kChoiceRounds) + 1);
  EXPECT_EQ(gTrials[2], 0);
  EXPECT_EQ(First, kTestOptions[Choice.StartChoice()].Table);
  EXPECT_TRUE(Choice.Force("also"));
  EXPECT_EQ(Choice.Table(), &kOne);
  EXPECT_STREQ(Choice.Name(), "also");
  EXPECT_FALSE(Choice.Force("never")) << "needs a feature the processor lacks";
  EXPECT_FALSE(Choice.Force("unknown"));
  EXPECT_EQ(Choice.Table(), &kOne) << "a refused name changes nothing";
  EXPECT_TRUE(Choice.Force(""));
  EXPECT_EQ(Choice.Table(), First);
  EXPECT_EQ(gTrials[0], static_cast<int>(kChoiceRounds) + 1) << "measured once per process";
}

TEST(KernelChoice, ASingleRunnableOptionIsTakenWithoutMeasuring) {
  static int Trials = 0;
  static TKernelChoice Choice{"test", kTestOptions + 1, 2, [](const void*) { ++Trials; }};
  EXPECT_EQ(Choice.Table(), &kOne);
  EXPECT_EQ(Trials, 0);
}

}  // namespace
