// Pieces every window test shares: where screenshots go, how a list's cell
// is read back, and waits that keep the event loop turning.
#pragma once

#include <QAccessible>
#include <QApplication>
#include <QString>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "testsupport/Wait.h"

namespace mendrel::window::wintest {

// The build folder: given by CTest, or three up from this test program.
inline std::filesystem::path BuildFolder() {
  const char* bin = std::getenv("OBE_BINARY_DIR");
  return bin ? std::filesystem::path(bin)
             : std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path();
}

// Writes a PNG of the widget to <build>/screenshots/<name>.png.
inline void SaveShot(QWidget* w, const std::string& name) {
  std::filesystem::path dir = BuildFolder() / "screenshots";
  std::filesystem::create_directories(dir);
  w->grab().save(QString::fromStdString((dir / (name + ".png")).string()));
}

// What a screen reader or a GUI test tool hears as the widget's name.
inline std::string HeardName(QWidget* w) {
  QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w);
  return i ? i->text(QAccessible::Name).toStdString() : "<no interface>";
}

inline std::string Cell(QTreeWidget* t, int row, int col) {
  QTreeWidgetItem* i = t->topLevelItem(row);
  return i ? i->text(col).toStdString() : "<no row>";
}

// Turns the event loop until `pred` holds or `ms` have passed.
inline bool SpinUntil(const std::function<bool()>& pred, uint32_t ms = 20000) {
  return testsupport::PollUntil(
      pred, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }, ms);
}

// Acts on the next modal dialog of that class once it is open.
template <class Dlg>
void WhenModal(std::function<void(Dlg*)> act) {
  QTimer::singleShot(10, [act] {
    if (auto* d = dynamic_cast<Dlg*>(QApplication::activeModalWidget()))
      act(d);
    else
      WhenModal<Dlg>(act);
  });
}

}  // namespace mendrel::window::wintest
