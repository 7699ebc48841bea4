// Controls the sheet's pages build alike: labels that name their control for
// keyboard and screen-reader users, and buttons named by their caption
// without its mnemonic mark.
#pragma once
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <string>
#include <vector>

namespace mendrel::window::pagectl {

// A label that names its control for keyboard and screen-reader users.
inline QLabel* Label(const QString& text, QWidget* buddy) {
  auto* l = new QLabel(text);
  l->setBuddy(buddy);
  buddy->setAccessibleName(QString(text).remove('&'));
  return l;
}

inline QPushButton* Button(const QString& text, const QString& accessible = QString()) {
  auto* b = new QPushButton(text);
  b->setAccessibleName(accessible.isEmpty() ? QString(text).remove('&') : accessible);
  return b;
}

// Buttons the page shows without a command behind them.
inline QPushButton* Idle(const QString& text) {
  QPushButton* b = Button(text);
  b->setEnabled(false);
  return b;
}

// A button whose caption changes with the page's mode keeps an accessible
// name that says the same.
inline void SetCaption(QAbstractButton* b, const std::string& caption) {
  QString text = QString::fromStdString(caption);
  b->setText(text);
  b->setAccessibleName(QString(text).remove('&'));
}

// Where a record page reads from: Backup or Direct, and the backup's data
// list with its label, shown only in backup mode.
inline void ShowSource(bool backupMode, QAbstractButton* backup, QAbstractButton* direct, QWidget* dataListLabel,
                       QWidget* dataList) {
  backup->setChecked(backupMode);
  direct->setChecked(!backupMode);
  dataListLabel->setVisible(backupMode);
  dataList->setVisible(backupMode);
}

inline void Fill(QComboBox* box, const std::vector<std::string>& entries, int current) {
  box->clear();
  for (const std::string& e : entries) box->addItem(QString::fromStdString(e));
  box->setCurrentIndex(current);
}

}  // namespace mendrel::window::pagectl
