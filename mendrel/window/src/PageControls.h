// Controls the tool's pages and dialogs build alike: labels that name their
// control for keyboard and screen-reader users, and buttons named by their
// caption without its mnemonic mark; and the text conversions they share
// (the page logic's texts are UTF-8).
#pragma once
#include <QAbstractButton>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QString>
#include <string>
#include <vector>

namespace mendrel::window::pagectl {

inline QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
inline std::string S(const QString& text) { return text.toStdString(); }

// A caption as screen readers say it: "&" marks dropped, "&&" kept as "&".
inline QString Plain(const QString& caption) {
  QString s;
  for (int i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&') {
      if (i + 1 < caption.size() && caption[i + 1] == '&') s += '&', ++i;
      continue;
    }
    s += caption[i];
  }
  return s;
}

// A label that names its control for keyboard and screen-reader users.
inline QLabel* Label(const QString& text, QWidget* buddy) {
  auto* l = new QLabel(text);
  l->setBuddy(buddy);
  buddy->setAccessibleName(Plain(text));
  return l;
}

// A label that shows a changing text (a status, a value): it carries no
// accessible name, so screen readers and test tools hear the text itself
// (Qt names a label by its text and tells them of each change; a fixed
// name would hide it). What the label is for is its description.
inline QLabel* ValueLabel(const QString& what, QWidget* parent = nullptr) {
  auto* l = new QLabel(parent);
  l->setAccessibleDescription(what);
  return l;
}

inline QPushButton* Button(const QString& text, const QString& accessible = QString(), QWidget* parent = nullptr) {
  auto* b = new QPushButton(text, parent);
  b->setAccessibleName(accessible.isEmpty() ? Plain(text) : accessible);
  return b;
}

inline QPushButton* Button(const QString& text, QWidget* parent) { return Button(text, QString(), parent); }

// A button that Enter in its dialog never presses.
inline QPushButton* NoDefaultButton(const QString& text, QWidget* parent = nullptr) {
  QPushButton* b = Button(text, parent);
  b->setAutoDefault(false);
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
  b->setText(Q(caption));
  b->setAccessibleName(Plain(Q(caption)));
}

// A button that shows a value as its caption says what it is and the
// value now shown.
inline void SetValueCaption(QAbstractButton* b, const QString& what, const QString& value) {
  b->setText(value);
  b->setAccessibleName(what + " " + Plain(value));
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

// The Search box of a record page: the server, the record's name, Backup or
// Direct, the find button, the backup's data list (its label goes to
// `dataListLabel`, which ShowSource hides with it) and a row of buttons.
inline QGroupBox* SearchBox(QComboBox* server, const QString& nameLabel, QWidget* name, QAbstractButton* backup,
                            QAbstractButton* direct, QPushButton* find, QComboBox* dataList, QLabel** dataListLabel,
                            const QList<QWidget*>& row) {
  auto* search = new QGroupBox("Search");
  auto* sg = new QGridLayout(search);
  sg->addWidget(Label("Server", server), 0, 0);
  sg->addWidget(server, 0, 1, 1, 2);
  sg->addWidget(Label(nameLabel, name), 1, 0);
  sg->addWidget(name, 1, 1, 1, 2);
  sg->addWidget(backup, 2, 1);
  sg->addWidget(direct, 2, 2);
  sg->addWidget(find, 3, 1, 1, 2);
  *dataListLabel = Label("Data List", dataList);
  sg->addWidget(*dataListLabel, 4, 0);
  sg->addWidget(dataList, 4, 1, 1, 2);
  auto* buttons = new QHBoxLayout;
  for (QWidget* w : row) buttons->addWidget(w);
  sg->addLayout(buttons, 5, 0, 1, 3);
  return search;
}

inline void Fill(QComboBox* box, const std::vector<std::string>& entries, int current) {
  box->clear();
  for (const std::string& e : entries) box->addItem(Q(e));
  box->setCurrentIndex(current);
}

}  // namespace mendrel::window::pagectl
