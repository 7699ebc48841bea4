// Controls the sheet's pages build alike: labels that name their control for
// keyboard and screen-reader users, and buttons named by their caption
// without its mnemonic mark.
#pragma once
#include <QLabel>
#include <QPushButton>
#include <QString>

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

}  // namespace mendrel::window::pagectl
