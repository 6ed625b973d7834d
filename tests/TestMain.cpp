// Entry of every test binary: the toolkit's application object on the offscreen platform.
#include "toolkit/Application.h"

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Tests never need a display; the offscreen platform also makes them independent of one.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    toolkit::Application application(argc, argv);
    return RUN_ALL_TESTS();
}
