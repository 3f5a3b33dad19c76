// Test main: a QApplication on the offscreen platform so that window tests
// and plain tests share one entry point. The same program serves as the
// child process of tests that need several processes.
#include <QApplication>
#include <gtest/gtest.h>

#include "platform/testkit/TestKit.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Before Qt starts: it reads XDG_RUNTIME_DIR.
    auto home = testkit::IsolateHome();
    QApplication app(argc, argv);
    bool child = false;
    const int rc = testkit::RunChildIfAsked(argc, argv, &child);
    if (child) return rc;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
