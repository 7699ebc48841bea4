/*
 * Shows a record's apprentices, friends and skills in three lists and runs the context menu
 * commands on them. A right click goes through MenuFor(), which checks the operator's level and
 * sets the logic's mode, and the chosen entry's text goes to Run(). Run() passes row numbers to
 * the logic and then refills the lists, so a row number is valid only until the next refill. The
 * lists keep no data of their own beyond the cell texts.
 */
#include "ExtraInfoPage.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QVBoxLayout>

#include "mendrel/pages/ToolState.h"

namespace mendrel::window {
namespace {

using namespace mendrel::pages;

// The tree is made without a parent; the layout it is added to gives it one. Extended selection
// lets Delete take several rows at once, and the custom menu policy is what makes Qt emit
// customContextMenuRequested.
QTreeWidget* List(const std::vector<CExtraInfo::Column>& columns, const QString& name) {
  auto* t = new QTreeWidget;
  QStringList captions;
  for (const auto& c : columns) captions << c.caption;
  t->setHeaderLabels(captions);
  for (size_t i = 0; i < columns.size(); ++i) t->setColumnWidth(static_cast<int>(i), columns[i].width);
  t->setRootIsDecorated(false);
  t->setUniformRowHeights(true);
  t->setAllColumnsShowFocus(true);
  t->setSelectionMode(QAbstractItemView::ExtendedSelection);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setContextMenuPolicy(Qt::CustomContextMenu);
  t->setAccessibleName(name);
  return t;
}

// Item i is built from rows[i], which is why a list position can be handed to the logic as a row
// number. Clearing also drops the selection and the current item, so they must be read before a
// refill.
void Fill(QTreeWidget* t, const std::vector<CExtraInfo::Row>& rows) {
  t->clear();
  for (const auto& r : rows) {
    QStringList cells;
    for (const auto& c : r.columns) cells << QString::fromStdString(c);
    t->addTopLevelItem(new QTreeWidgetItem(cells));
  }
}

// Walks the list from the top, so the rows come out ascending whatever order they were clicked in:
// with the fourth row clicked before the second, the result is {1, 3}.
std::vector<int> Selected(QTreeWidget* t) {
  std::vector<int> rows;
  for (int i = 0; i < t->topLevelItemCount(); ++i)
    if (t->topLevelItem(i)->isSelected()) rows.push_back(i);
  return rows;
}

}  // namespace

CPageExtra::CPageExtra(CExtraInfo& logic, QWidget* parent) : QWidget(parent), m_logic(logic) {
  setObjectName("ExtraInfoPage");
  setAccessibleName("Extra Info");
  apprentices = List(CExtraInfo::ApprenticeColumns(), "Apprentice");
  friends = List(CExtraInfo::FriendColumns(), "Friend");
  skills = List(CExtraInfo::SkillColumns(), "Skill");

  auto* community = new QGroupBox("Community");
  auto* cg = new QGridLayout(community);
  auto* al = new QLabel("Apprentice");
  al->setBuddy(apprentices);
  auto* fl = new QLabel("Friend");
  fl->setBuddy(friends);
  cg->addWidget(al, 0, 0);
  cg->addWidget(apprentices, 1, 0);
  cg->addWidget(fl, 0, 1);
  cg->addWidget(friends, 1, 1);
  cg->setColumnStretch(0, 4);
  cg->setColumnStretch(1, 1);
  auto* skill = new QGroupBox("Skill");
  auto* sg = new QVBoxLayout(skill);
  sg->addWidget(skills);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(community, 1);
  layout->addWidget(skill, 1);

  m_menu = new QMenu(this);
  for (const char* entry : {"Insert", "Delete", "Export", "Import"}) m_menu->addAction(entry);
  const std::pair<QTreeWidget*, int> lists[] = {
      {apprentices, CExtraInfo::kModeApprentice}, {friends, CExtraInfo::kModeFriend}, {skills, CExtraInfo::kModeSkill}};
  for (auto [list, mode] : lists) {
    connect(list, &QTreeWidget::customContextMenuRequested, this, [this, list, mode](const QPoint& at) {
      QMenu* m = MenuFor(mode);
      if (!m) return;
      // exec() blocks until the menu closes and returns null when it is dismissed without a
      // choice. The position arrives in viewport coordinates, hence the mapping through the
      // viewport and not the list.
      if (QAction* chosen = m->exec(list->viewport()->mapToGlobal(at))) Run(mode, chosen->text());
    });
  }
}

QTreeWidget* CPageExtra::ListOf(int mode) const {
  // Any mode other than apprentices and friends falls through to the skill list.
  return mode == CExtraInfo::kModeApprentice ? apprentices : mode == CExtraInfo::kModeFriend ? friends : skills;
}

QMenu* CPageExtra::MenuFor(int mode) {
  // The level is read on each call, so a change of login counts from the next right click.
  if (!CExtraInfo::MenuAllowed(ToolState().Level())) return nullptr;
  m_logic.SetMode(mode);
  return m_menu;
}

void CPageExtra::Run(int mode, const QString& command) {
  CToolState& state = ToolState();
  // Set again here because Run() can be called without MenuFor() having been called for this list.
  m_logic.SetMode(mode);
  QTreeWidget* list = ListOf(mode);
  if (command == "Delete") {
    m_logic.Delete(Selected(list), state.Level(), &state.Tables());
  } else if (command == "Export") {
    // Export takes the single current row, not the selection, and -1 when the list has no current
    // row.
    QTreeWidgetItem* mark = list->currentItem();
    m_logic.Export(mark ? list->indexOfTopLevelItem(mark) : -1, state.Level());
  } else if (command == "Import") {
    m_logic.Import(
        state.Level(),
        [this](int* position) {
          // The position is written only when the operator confirms; on cancel it stays as it was
          // and false is returned. The input box itself keeps the value within 0 to 7.
          bool ok = false;
          int p = QInputDialog::getInt(this, "Input", "Position (0 Master .. 7 Big Master)", 0, 0, 7, 1, &ok);
          if (ok) *position = p;
          return ok;
        },
        &state.Tables());
  }
  ShowRows();
}

void CPageExtra::ShowRows() {
  Fill(apprentices, m_logic.Apprentices());
  Fill(friends, m_logic.Friends());
  Fill(skills, m_logic.Skills());
}

}  // namespace mendrel::window
