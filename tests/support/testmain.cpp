// Test entry point shared by every unit and screen test executable.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // Screens are compared with the panel's own colours; a test that wants LS_COLORS sets it.
    unsetenv("LS_COLORS");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
