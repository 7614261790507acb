// The test programs' main: GoogleTest's, with an exit status that tells CTest about skips. A
// program with a failure exits 1; one where nothing failed but some test was skipped exits 77,
// which CTest counts as skipped (SKIP_RETURN_CODE), after a line per skip saying why. Built a second
// time for the programs that use the harness (VIEWER_TEST_SCRATCH), whose main also looks after
// the scratch folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifdef VIEWER_TEST_SCRATCH
#include "harness/process.h"
#endif

namespace {

constexpr int kSkipped = 77;

#ifdef VIEWER_TEST_SCRATCH
// The test program's scratch folder goes once every test in it has passed; after a failure it is
// kept, with the servers' logs and the programs' output in it, and the last line says where.
class ScratchFolder : public ::testing::Environment {
  public:
    void TearDown() override {
        if (!xharness::has_scratch()) return;
        if (::testing::UnitTest::GetInstance()->Passed()) {
            xharness::remove_scratch();
        } else {
            std::printf("scratch folder kept for a look at the failure: %s\n", xharness::scratch().c_str());
            std::fflush(stdout);
        }
    }
};
#endif

// The first line of the reason the test gave for its skip.
std::string skip_reason(const ::testing::TestResult &result) {
    for (int k = 0; k < result.total_part_count(); ++k) {
        const ::testing::TestPartResult &part = result.GetTestPartResult(k);
        if (!part.skipped()) continue;
        std::string why = part.message();
        why = why.substr(0, why.find('\n'));
        return why.empty() ? "no reason given" : why;
    }
    return "no reason given";
}

}  // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
#ifdef VIEWER_TEST_SCRATCH
    ::testing::AddGlobalTestEnvironment(new ScratchFolder);
#endif
    if (RUN_ALL_TESTS() != 0) return 1;
    const ::testing::UnitTest &all = *::testing::UnitTest::GetInstance();
    if (all.skipped_test_count() == 0) return 0;
    for (int s = 0; s < all.total_test_suite_count(); ++s) {
        const ::testing::TestSuite &suite = *all.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const ::testing::TestInfo &test = *suite.GetTestInfo(t);
            if (test.result()->Skipped())
                std::printf("skipped: %s.%s: %s\n", suite.name(), test.name(), skip_reason(*test.result()).c_str());
        }
    }
    return kSkipped;
}
