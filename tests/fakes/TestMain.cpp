#include <gtest/gtest.h>

#include <QApplication>

// One QApplication for every test, destroyed before the process exits: an application
// torn down among the static destructors leaks Qt's font caches and crashes on the
// input devices it owns.
int main(int argc, char* argv[]) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();  // test discovery runs without a display
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
