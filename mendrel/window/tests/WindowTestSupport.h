// Pieces every window test shares: where screenshots go and how a list's
// cell is read back.
#pragma once

#include <QString>
#include <QTreeWidget>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>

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

inline std::string Cell(QTreeWidget* t, int row, int col) {
  QTreeWidgetItem* i = t->topLevelItem(row);
  return i ? i->text(col).toStdString() : "<no row>";
}

}  // namespace mendrel::window::wintest
