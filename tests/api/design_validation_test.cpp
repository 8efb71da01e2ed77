// The design rules checked as a plant engineer would, on the Daggett TMY3 year: a turbine
// scaled at fixed solar multiple and hours scales the electricity with it; with the solar
// multiple raised, larger storage fills; the specific yield has its optimum inside solar
// multiples 1 to 2.5 at every storage size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "albedra/albedra.h"
#include "support/test_support.h"

namespace albedra::test {
namespace {

constexpr double DEFAULT_NET = 99.1683;  // TNETP of the default plant [MW(e)]

class DesignValidation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto dir = shared_dir();
    if (dir.empty()) return;
    weather_ = new Weather(Weather::read(dir / "weather" / "723815TYA.CSV"));
  }
  static void TearDownTestSuite() {
    delete weather_;
    weather_ = nullptr;
  }
  void SetUp() override {
    if (weather_ == nullptr) GTEST_SKIP() << "the shared weather files are absent";
  }
  // The completed results of the grid's variants, in order.
  static std::vector<Result> run(const std::vector<std::string>& axes) {
    const SweepPlan plan = grid_plan(axes);
    std::vector<Result> out(plan.variants.size());
    SweepOptions so;
    so.threads = 8;
    so.done = [&](std::size_t i, const Result& r) { out[i] = r; };
    sweep(Plant(), weather_, plan, so);
    for (const Result& r : out) EXPECT_EQ(r.status, Status::Completed) << r.message;
    return out;
  }
  static Weather* weather_;
};
Weather* DesignValidation::weather_ = nullptr;

TEST_F(DesignValidation, TurbineScaledAtFixedSolarMultipleAndHoursScalesTheElectricity) {
  const double k[] = {0.25, 0.5, 1, 2, 4};
  std::string axis = "turbine_mwe=";
  for (double x : k) axis += std::to_string(x * DEFAULT_NET) + (x == 4 ? "" : ",");
  const std::vector<Result> r = run({axis});
  const double base = r[2].annual.net_electricity;
  EXPECT_NEAR(base, 260702.9, 1);  // the default plant's year
  for (std::size_t i = 0; i < r.size(); ++i) {
    EXPECT_NEAR(r[i].design.solar_multiple, 365.0 / 265, 1e-5) << k[i];
    EXPECT_NEAR(r[i].design.storage_hours, 330.0 / 265, 1e-5) << k[i];
    EXPECT_NEAR(r[i].annual.net_electricity / (k[i] * base), 1, 0.005) << "turbine x" << k[i];
  }
}

TEST_F(DesignValidation, WithTheSolarMultipleRaisedLargerStorageFills) {
  // (hours, solar multiple): the storage is filled at least once a year
  const std::vector<Result> r = run({"storage_hours=3.74,6,9", "solar_multiple=1.377358,1.75,2.25"});
  const auto peak = [&](int h, int s) { return r[static_cast<std::size_t>(h * 3 + s)].annual.storage_peak_fraction; };
  EXPECT_GE(peak(0, 1), 0.95);  // 3.74 h at 1.75
  EXPECT_GE(peak(1, 2), 0.95);  // 6 h at 2.25
  EXPECT_GE(peak(2, 2), 0.95);  // 9 h at 2.25
  // at the default solar multiple the field has less surplus to fill them: 9 h stay below half
  for (int h = 0; h < 3; ++h) EXPECT_LT(peak(h, 0), peak(h, 1)) << h;
  EXPECT_LT(peak(2, 0), 0.5);
}

TEST_F(DesignValidation, SpecificYieldHasItsOptimumInsideSolarMultiplesOneToTwoAndAHalf) {
  const double hours[] = {1.245, 3.74, 6, 9};
  const std::vector<Result> r = run({"storage_hours=1.245,3.74,6,9", "solar_multiple=1:2.5:0.25"});
  const std::size_t n = 7;  // 1, 1.25, ..., 2.5
  for (std::size_t h = 0; h < 4; ++h) {
    std::vector<double> y;
    for (std::size_t s = 0; s < n; ++s) y.push_back(r[h * n + s].design.specific_yield);
    const std::size_t best = static_cast<std::size_t>(std::max_element(y.begin(), y.end()) - y.begin());
    EXPECT_GT(best, 0u) << hours[h] << " h";
    EXPECT_LT(best, n - 1) << hours[h] << " h";
  }
}

TEST_F(DesignValidation, LcoeOfTheDefaultPlantWorkedByHand) {
  // CAPEX 394,198,007 $ (the categories of Economics.InstalledCostOfTheDefaultPlantByHand);
  // FCR 0.0815021 (real WACC 6.4 %, 30 years, tax 26.5 %, 5-year MACRS at 9.06 % nominal);
  // fixed O&M 66 $/kW-yr x 99,168.3 kW = 6,545,108 $/yr; AEP 260,702.9 MWh(e):
  // (0.0815021 x 394,198,007 + 6,545,108) / 260,702.9 + 3.5 = 38,673,081 / 260,702.9 + 3.5
  // = 148.3416 + 3.5 = 151.8416 $/MWh
  Options o;
  const Result r = simulate(Plant(), *weather_, o);
  ASSERT_TRUE(r.economics);
  const Economics& e = *r.economics;
  EXPECT_NEAR(e.capex.total, 394'198'007, 40);
  EXPECT_NEAR(e.fcr, 0.0815021, 1e-7);
  EXPECT_NEAR(e.fixed_om, 6'545'108, 2);
  EXPECT_NEAR(e.aep, 260'702.9, 0.05);
  EXPECT_NEAR(e.lcoe, 151.8416, 1e-4);
}

}  // namespace
}  // namespace albedra::test
