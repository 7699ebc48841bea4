// The operator tool. The main frame comes with the shell; until then the
// program only proves that the window library links.
#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return 0;
}
