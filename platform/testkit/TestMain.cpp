// Test main: a QApplication on the offscreen platform so that window tests
// and plain tests share one entry point. The same program serves as the
// child process of tests that need several processes.
#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/testkit/TestKit.h"

namespace {

// Every form a test shows has its captions checked once it is shown.
class CheckingApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* o, QEvent* e) override {
        const bool r = QApplication::notify(o, e);
        if (e->type() == QEvent::Show && !e->spontaneous() && o->isWidgetType()) testkit::CheckCaptions(static_cast<QWidget*>(o));
        return r;
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Before Qt starts: it reads XDG_RUNTIME_DIR.
    auto home = testkit::IsolateHome();
    CheckingApplication app(argc, argv);
    bool child = false;
    const int rc = testkit::RunChildIfAsked(argc, argv, &child);
    if (child) return rc;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
