#include <QCoreApplication>

#include <gtest/gtest.h>

// End-to-end tests drive other processes (Xvfb, trayer, zeptora, xdotool); the test itself needs
// only an event loop for QProcess, no display of its own.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
