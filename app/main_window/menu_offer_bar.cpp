/*
 * Builds the bar that asks whether to add the program to the file managers' right-click menus. It
 * has a question icon, a wrapped rich-text question and two buttons in one row, all on a
 * background tinted with the highlight colour. The buttons are wired straight to the addChosen and
 * declined signals. This code does nothing else with the answer.
 */
#include "app/main_window/menu_offer_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace kv::app {

MenuOfferBar::MenuOfferBar(QWidget* parent) : QFrame(parent) {
  setObjectName("menuOfferBar");
  setFrameShape(QFrame::StyledPanel);
  // A tint of the highlight over the window's own colour reads as a notice
  // in light and dark palettes alike.
  QColor tint = palette().color(QPalette::Highlight);
  // Alpha 48 of 255 keeps the tint under a fifth of full strength. With auto-fill on, it is
  // painted over what lies beneath the bar.
  tint.setAlpha(48);
  QPalette tinted = palette();
  tinted.setColor(QPalette::Window, tint);
  setPalette(tinted);
  setAutoFillBackground(true);

  auto* icon = new QLabel(this);
  // The icon takes the style's small-icon size, so it matches the theme's other small icons.
  const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(iconSize, iconSize));
  auto* text = new QLabel(
      QStringLiteral(
          "<b>Add Korvessan to the file managers' right-click menus?</b><br>"
          "Files can then be encrypted, decrypted and wiped from Dolphin, "
          "Files (Nautilus), Thunar, Nemo, Caja and PCManFM-Qt. The Options menu changes this later."),
      this);
  text->setObjectName("menuOfferText");
  text->setWordWrap(true);
  // Rich text is forced so the bold heading and the line break are rendered rather than shown as
  // tags.
  text->setTextFormat(Qt::RichText);
  auto* add = new QPushButton(QStringLiteral("&Add"), this);
  add->setObjectName("addMenusButton");
  auto* decline = new QPushButton(QStringLiteral("Do&n't add"), this);
  decline->setObjectName("declineMenusButton");
  // Enter in the list must not answer for the person.
  add->setAutoDefault(false);
  decline->setAutoDefault(false);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 6, 8, 6);
  // AlignTop keeps the icon beside the first line when the text wraps onto several lines.
  layout->addWidget(icon, 0, Qt::AlignTop);
  // Stretch 1 gives the text all the spare width, while the buttons stay at their own size.
  layout->addWidget(text, 1);
  layout->addWidget(add, 0, Qt::AlignVCenter);
  layout->addWidget(decline, 0, Qt::AlignVCenter);
  connect(add, &QPushButton::clicked, this, &MenuOfferBar::addChosen);
  connect(decline, &QPushButton::clicked, this, &MenuOfferBar::declined);
}

}  // namespace kv::app
