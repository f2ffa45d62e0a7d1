// The rasteriser threads the program draws with: the user's LP_NUM_THREADS wins, even "0" or text
// the rasteriser reads its own way; unset or empty, one thread per usable core, at least one.
#include <gtest/gtest.h>

#include "anonymise/rasteriser_threads.h"

TEST(RasteriserThreads, TheUsersValueHoldsElseOnePerCore) {
    struct Case {
        const char* user;
        unsigned cores;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, 8, "8"}, {nullptr, 1, "1"}, {nullptr, 0, "1"}, {"0", 8, "0"}, {"3", 15, "3"}, {"", 4, "4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rasteriserThreadsValue(c.user, c.cores), c.expected)
            << (c.user ? c.user : "(unset)") << ", " << c.cores << " cores";
}

TEST(RasteriserThreads, AppliedToTheEnvironment) {
    const char* before = std::getenv("LP_NUM_THREADS");
    const std::string saved = before ? before : "";
    unsetenv("LP_NUM_THREADS");
    applyRasteriserThreads(6);
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "6");
    setenv("LP_NUM_THREADS", "2", 1);
    applyRasteriserThreads(6);
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "2");
    if (before)
        setenv("LP_NUM_THREADS", saved.c_str(), 1);
    else
        unsetenv("LP_NUM_THREADS");
}
