#pragma once
// Helpers that give every control of a layout the same few operations whatever its Qt class:
// text as a language key or as plain text, images, background colour, the selected state of
// options, tab pages and user data.
#include <QColor>
#include <QString>
#include <QVariant>
#include <QWidget>

class QStackedWidget;

// Shows the text of a language key and remembers the key, so a language change re-texts it.
void uiSetTextKey(QWidget* w, const QString& key);
// Shows a plain text (no language look-up); forgets any key.
void uiSetText(QWidget* w, const QString& text);
QString uiText(const QWidget* w);
QString uiTextKey(const QWidget* w);
void uiSetToolTipKey(QWidget* w, const QString& key);
// Re-applies the key-based text and tooltip of one control (and combo/list item keys).
void uiRetext(QWidget* w);

// Images: "bkimage" (background) and "foreimage" are drawn for any control; buttons and options
// also take "normalimage", "hotimage", "pushedimage", "selectedimage", "disabledimage". The value is
// an image description ("file='main/x.png'" or a plain relative path); empty removes it.
void uiSetImage(QWidget* w, const QString& which, const QString& description);
QString uiImage(const QWidget* w, const QString& which);
// Background colour (packed 0xAARRGGBB); 0 removes it.
void uiSetBkColor(QWidget* w, quint32 argb);
quint32 uiBkColor(const QWidget* w);
void uiSetTextColor(QWidget* w, quint32 argb);

// Options and check boxes.
bool uiIsSelected(const QWidget* w);
// Changes the selected state; `notify` false changes it without a "selectchanged".
void uiSetSelected(QWidget* w, bool selected, bool notify = true);

// Tab layouts.
bool uiSelectTab(QWidget* tabLayout, int index);
int uiCurrentTab(const QWidget* tabLayout);

// The "userdata" attribute of the layout, or what the code stored.
QString uiUserData(const QWidget* w);
void uiSetUserData(QWidget* w, const QString& data);

// Combo and list items: text given as a language key (re-texted on a language change).
void uiAddItemKey(QWidget* comboOrList, const QString& key, const QString& userData = {});
void uiAddItemText(QWidget* comboOrList, const QString& text, const QString& userData = {});
int uiItemCount(const QWidget* comboOrList);
int uiCurSel(const QWidget* comboOrList);
bool uiSelectItem(QWidget* comboOrList, int index, bool notify = true);
void uiRemoveAllItems(QWidget* comboOrList);

// Packed 0xAARRGGBB <-> QColor.
QColor uiColor(quint32 argb);
quint32 uiArgb(const QColor& c);
// Parses "#AARRGGBB", "#RRGGBB" or "0xAARRGGBB"; false when it is none of these.
bool uiParseColor(const QString& text, quint32& argb);
