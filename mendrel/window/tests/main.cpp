// One application object for every window test of the tool. The tests run on
// Qt's offscreen platform unless QT_QPA_PLATFORM names another (xcb, to watch
// them on a display).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
