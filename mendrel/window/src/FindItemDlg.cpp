/*
 * Fills the dialog's three fields from the CFindItem it refers to and, on Find Next, writes the
 * texts back and asks the page's own logic for the next matching row. Nothing is searched until
 * SetList has supplied a page.
 */
#include "FindItemDlg.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "InventoryPageWidget.h"
#include "ItemBufferDlg.h"

namespace mendrel::window {

CDlgFindItem::CDlgFindItem(QWidget* parent, pages::CFindItem& find) : QDialog(parent), m_Find(find) {
  setWindowTitle("Find Item");
  auto* grid = new QGridLayout(this);
  auto field = [&](const char* caption, uint32_t value, int row) {
    auto* l = new QLabel(caption, this);
    auto* e = new QLineEdit(QString::number(value), this);
    e->setAccessibleName(itemui::Plain(caption));
    l->setBuddy(e);
    grid->addWidget(l, row, 0);
    grid->addWidget(e, row, 1);
    return e;
  };
  m_pItemId = field("Item &ID", find.m_nItemId, 0);
  m_pSerialTime = field("Serial &Time", find.m_nSerialTime, 1);
  m_pSerialCount = field("Serial &Count", find.m_nSerialCount, 2);
  m_pFindNext = itemui::Button("Find Next", this);
  m_pFindNext->setDefault(true);
  m_pCancel = itemui::Button("Cancel", this);
  grid->addWidget(m_pFindNext, 0, 2);
  grid->addWidget(m_pCancel, 1, 2);
  setTabOrder(m_pItemId, m_pSerialTime);
  setTabOrder(m_pSerialTime, m_pSerialCount);
  setTabOrder(m_pSerialCount, m_pFindNext);
  setTabOrder(m_pFindNext, m_pCancel);
  connect(m_pFindNext, &QPushButton::clicked, this, [this] { OnFindNext(); });
  connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgFindItem::OnFindNext() {
  // When SetValues returns false the search ends here, with the list's selection untouched.
  if (!m_Find.SetValues(m_pItemId->text().toStdString(), m_pSerialTime->text().toStdString(),
                        m_pSerialCount->text().toStdString()))
    return;
  if (!m_pPage) return;
  QTreeWidget* list = m_pPage->m_pList;
  int row = m_pPage->Logic().FindNext();
  // A negative row means no match, and the earlier selection stays.
  if (row < 0) return;
  list->clearSelection();
  // The logic's row number serves as the list index, so the list must hold its rows in the logic's
  // order.
  QTreeWidgetItem* item = list->topLevelItem(row);
  item->setSelected(true);
  list->setCurrentItem(item);
  list->scrollToItem(item);
}

}  // namespace mendrel::window
