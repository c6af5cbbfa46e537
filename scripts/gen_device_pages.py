#!/usr/bin/env python3
"""Writes the device page layouts skin/XML/DeviceXml/*.xml.

The keyboard page has one key panel per keyboard model ("keyboard_device_key_light_" + model
index); each key position N of the 126-position reference layout that the model has becomes a key
cap "key_N" and, above it, its light "light_N". Run from the repository root after changing a
layout here; the generated files are committed.
"""
import os

# The space bar shows no text: screen readers and the tests know it by its tooltip.
SPACE_TIP = ' tooltip="key_space_text"'

U = 44     # one key unit in design pixels
GAP = 4    # space between key caps
PAD = 14   # margin of the key picture

# position: (label, x, y, width, height) in key units
FULL = {}
def row(y, items):
    for pos, label, x, w in items:
        FULL[pos] = (label, x, y, w, 1)

row(0, [(0, 'Esc', 0, 1)] + [(i, 'F%d' % i, [2, 3, 4, 5, 6.5, 7.5, 8.5, 9.5, 11, 12, 13, 14][i - 1], 1) for i in range(1, 13)]
    + [(13, 'PrtSc', 15.25, 1), (14, 'ScrLk', 16.25, 1), (15, 'Pause', 17.25, 1)]
    + [(16 + i, lab, 18.5 + i * 0.8, 0.8) for i, lab in enumerate(['M1', 'M2', 'M3', 'Play', 'Mute'])])
row(1.25, [(21, '`', 0, 1)] + [(22 + i, str((i + 1) % 10), 1 + i, 1) for i in range(10)]
    + [(32, '-', 11, 1), (33, '=', 12, 1), (34, 'Backspace', 13, 2),
       (35, 'Ins', 15.25, 1), (36, 'Home', 16.25, 1), (37, 'PgUp', 17.25, 1),
       (38, 'Num', 18.5, 1), (39, '/', 19.5, 1), (40, '*', 20.5, 1), (41, '-', 21.5, 1)])
row(2.25, [(42, 'Tab', 0, 1.5)] + [(43 + i, c, 1.5 + i, 1) for i, c in enumerate('QWERTYUIOP')]
    + [(53, '[', 11.5, 1), (54, ']', 12.5, 1), (55, '\\', 13.5, 1.5),
       (56, 'Del', 15.25, 1), (57, 'End', 16.25, 1), (58, 'PgDn', 17.25, 1),
       (59, '7', 18.5, 1), (60, '8', 19.5, 1), (61, '9', 20.5, 1)])
FULL[119] = ('+', 21.5, 2.25, 1, 2)
row(3.25, [(63, 'Caps', 0, 1.75)] + [(64 + i, c, 1.75 + i, 1) for i, c in enumerate('ASDFGHJKL')]
    + [(73, ';', 10.75, 1), (74, "'", 11.75, 1), (75, 'Enter', 12.75, 2.25),
       (76, '4', 18.5, 1), (77, '5', 19.5, 1), (78, '6', 20.5, 1)])
row(4.25, [(84, 'Shift', 0, 2.25)] + [(85 + i, c, 2.25 + i, 1) for i, c in enumerate('ZXCVBNM')]
    + [(92, ',', 9.25, 1), (93, '.', 10.25, 1), (94, '/', 11.25, 1), (95, 'Shift', 12.25, 2.75),
       (96, '\u2191', 16.25, 1), (97, '1', 18.5, 1), (98, '2', 19.5, 1), (99, '3', 20.5, 1)])
FULL[118] = ('Enter', 21.5, 4.25, 1, 2)
row(5.25, [(105, 'Ctrl', 0, 1.25), (106, 'Win', 1.25, 1.25), (107, 'Alt', 2.5, 1.25), (108, '', 3.75, 6.25),
           (109, 'Alt', 10, 1.25), (110, 'Fn', 11.25, 1.25), (111, 'Menu', 12.5, 1.25), (112, 'Ctrl', 13.75, 1.25),
           (113, '\u2190', 15.25, 1), (114, '\u2193', 16.25, 1), (115, '\u2192', 17.25, 1),
           (116, '0', 18.5, 2), (117, '.', 20.5, 1)])

NUMPAD = {38, 39, 40, 41, 59, 60, 61, 76, 77, 78, 97, 98, 99, 116, 117, 118, 119}
MEDIA = {16, 17, 18, 19, 20}
NAV = {13, 14, 15, 35, 36, 37, 56, 57, 58, 113, 114, 115, 96}


def tenkeyless():
    return {p: v for p, v in FULL.items() if p not in NUMPAD | MEDIA}


def compact65():
    """Main block without the function row, arrows and a right-hand column (Del, PgUp, PgDn)."""
    keys = {}
    for p, (label, x, y, w, h) in FULL.items():
        if y < 1 or p in NUMPAD | MEDIA | NAV:
            continue
        keys[p] = (label, x, y - 1.25, w, h)
    keys[21] = ('Esc', 0, 0, 1, 1)
    keys[95] = ('Shift', 12.25, 3, 1.75, 1)
    keys[96] = ('\u2191', 14, 3, 1, 1)
    for p, label, x in [(113, '\u2190', 13), (114, '\u2193', 14), (115, '\u2192', 15)]:
        keys[p] = (label, x, 4, 1, 1)
    keys[112] = ('Ctrl', 11.5, 4, 1.5, 1)
    keys[110] = ('Fn', 10, 4, 1.5, 1)
    keys[109] = ('Alt', 8.75, 4, 1.25, 1)
    keys[108] = ('', 3.75, 4, 5, 1)
    del keys[111]
    for p, label, y in [(56, 'Del', 0), (37, 'PgUp', 1), (58, 'PgDn', 2)]:
        keys[p] = (label, 15, y, 1, 1)
    return keys


def sixty(winless):
    keys = {}
    for p, (label, x, y, w, h) in compact65().items():
        if p in {56, 37, 58, 96, 113, 114, 115}:
            continue
        keys[p] = (label, x, y, w, h)
    keys[95] = ('Shift', 12.25, 3, 2.75, 1)
    keys[105] = ('Ctrl', 0, 4, 1.5, 1)
    if winless:
        keys.pop(106, None)
        keys[107] = ('Alt', 1.5, 4, 1.5, 1)
        keys[108] = ('', 3, 4, 7, 1)
    else:
        keys[106] = ('Win', 1.5, 4, 1.25, 1)
        keys[107] = ('Alt', 2.75, 4, 1.25, 1)
        keys[108] = ('', 4, 4, 6, 1)
    keys[109] = ('Alt', 10, 4, 1.5, 1)
    keys[110] = ('Fn', 11.5, 4, 1.5, 1)
    keys[112] = ('Ctrl', 13, 4, 2, 1)
    return keys


def model_layout(index):
    if index == 5:  # Quill
        return tenkeyless()
    if index == 6:  # Wren
        return compact65()
    if index == 13:  # Wren-HHKB
        return sixty(False)
    if index == 14:  # Wren-WK
        return sixty(True)
    return dict(FULL)


def esc(text):
    return text.replace('&', '&amp;').replace('<', '&lt;').replace('"', '&quot;')


def key_panel(name, keys, indent, extra=''):
    width = int(max(x + w for _, x, _, w, _ in keys.values()) * U + 2 * PAD)
    height = int(max(y + h for _, _, y, _, h in keys.values()) * U + 2 * PAD)
    out = [f'{indent}<SelectPanel name="{name}" width="{width}" height="{height}" halign="center" '
           f'valign="center" class="key_board"{extra}>']
    for pos in sorted(keys):
        label, x, y, w, h = keys[pos]
        px, py = int(PAD + x * U), int(PAD + y * U)
        kw, kh = int(w * U - GAP), int(h * U - GAP)
        out.append(f'{indent}  <DeviceKeyButton name="key_{pos}" float="true" pos="{px},{py},{kw},{kh}" '
                   f'rawtext="{esc(label)}"{SPACE_TIP if not label else ""} class="key_cap" font="8" normalimage="key/key.svg" '
                   f'hotimage="key/key_hot.svg" pushedimage="key/key_pushed.svg" keysetimage="key/keyset.svg"/>')
        out.append(f'{indent}  <DeviceKeyButton name="light_{pos}" float="true" pos="{px},{py},{kw},{kh}" '
                   f'lightimage="key/light.svg" mouse="false"/>')
    out.append(f'{indent}</SelectPanel>')
    return out


def section_tabs(indent):
    """The page's top bar: the profile panel, which holds the section tabs and the profiles."""
    return [f'{indent}<DeviceProfile name="DeviceProfileItem" stretch="0">',
            f'{indent}  <Include source="XML/CustomControlXML/DeviceProfile.xml"/>',
            f'{indent}</DeviceProfile>']


HEADER = ('<?xml version="1.0" encoding="utf-8"?>\n'
          '<!-- Generated by scripts/gen_device_pages.py: edit the script, not this file. -->\n')

# Panels of later work: named containers kept hidden until they do something.
def later_panel(name, indent):
    if name == 'light_set_panel':
        return light_panel(indent)
    return [f'{indent}<VerticalLayout name="{name}" visible="false"/>']


# The light panel every device page holds ("LightControlItem").
def light_panel(indent):
    return [f'{indent}<VerticalLayout name="light_set_panel">',
            f'{indent}  <Include source="XML/CustomControlXML/LightControl.xml"/>',
            f'{indent}</VerticalLayout>']


def picture_page_start(kind, comment):
    """Root, the profile panel with the section tabs and the start of the section switch with its
    picture section."""
    i = '  '
    out = [HEADER + comment, f'<VerticalLayout name="{kind}_device_page" inset="16,8,16,8" childpadding="8">']
    out += section_tabs(i)
    out.append(f'{i}<TabLayout name="device_function_switch">')
    out.append(f'{i}  <VerticalLayout name="{kind}_picture_section" childpadding="8">')
    return out


def keyboard_page():
    i = '  '
    out = picture_page_start('keyboard', '<!-- The keyboard page: the key picture of each model, the lighting, key and '
                             'macro sections\n     below it, and the keyboard\'s system settings. -->')
    # Only the connected model's panel is ever shown: the others stay layout text until selected.
    # The last tab, empty, is shown until the keyboard has named its model.
    out.append(f'{i}    <TabLayout name="keyboard_device_key_layout" height="{int(6.25 * U + 2 * PAD)}" selectedid="15">')
    for model in range(15):
        out += key_panel(f'keyboard_device_key_light_{model}', model_layout(model), i * 3, ' deferred="true"')
    out.append(f'{i}      <Control name="keyboard_device_key_waiting"/>')
    out.append(f'{i}    </TabLayout>')
    # The layers (on-board profiles and the Fn layer) sit in the profile bar above.
    out.append(f'{i}    <TabLayout name="device_key_function_switch">')
    for name in ('light_set_panel', 'key_set_panel', 'macro_set_panel'):
        out += later_panel(name, i * 3)
    out.append(f'{i}    </TabLayout>')
    out.append(f'{i}  </VerticalLayout>')
    out.append(f'{i}  <Control/>')
    out.append(f'{i}  <Control/>')
    out += system_section(i * 2)
    out.append(f'{i}</TabLayout>')
    out.append('  <Label name="text_test" visible="false"/>')
    out.append('</VerticalLayout>')
    return '\n'.join(out) + '\n'


def repeat_delay_rows(i):
    """The key repeat delay of the keyboard's and the mouse's system sections: its title, the time
    chosen and the four choices."""
    out = [f'{i}  <HorizontalLayout height="24">',
           f'{i}    <Label width="200" class="section_title" text="repeat_delay_text"/>',
           f'{i}    <Label name="repeat_delay_time_label1" class="muted"/>',
           f'{i}  </HorizontalLayout>',
           f'{i}  <HorizontalLayout height="36" childpadding="8">']
    for n in range(4):
        sel = ' selected="true"' if n == 0 else ''
        out.append(f'{i}    <Option name="repeat_delay_check_{n}" width="100" group="repeat_delay" class="segment" '
                   f'rawtext="{250 + 250 * n} ms"{sel}/>')
    out.append(f'{i}    <Control/>')
    out.append(f'{i}  </HorizontalLayout>')
    return out


def system_section(i):
    out = [f'{i}<VerticalLayout name="keyboard_system_section" inset="24,16,24,16" childpadding="14">']
    out.append(f'{i}  <Label height="24" class="section_title" text="polling_rate_text"/>')
    out.append(f'{i}  <HorizontalLayout height="36" childpadding="8">')
    for n, hz in enumerate(['125', '250', '500', '1000']):
        sel = ' selected="true"' if n == 0 else ''
        out.append(f'{i}    <Option name="polling_rate_option_{n}" width="100" group="polling_rate" class="segment" '
                   f'rawtext="{hz} Hz"{sel}/>')
    out.append(f'{i}    <Control/>')
    out.append(f'{i}  </HorizontalLayout>')
    out += repeat_delay_rows(i)
    out.append(f'{i}  <HorizontalLayout height="32" childpadding="12">')
    out.append(f'{i}    <Label width="200" class="section_title" text="repeat_rate_text"/>')
    out.append(f'{i}    <Slider name="repeat_rate_slider" width="320" min="0" max="255" value="0" valign="center" tooltip="repeat_rate_text"/>')
    out.append(f'{i}    <Button name="reset_repeat_btn" width="120" height="30" class="flat" text="reset_repeat_text"/>')
    out.append(f'{i}    <Control/>')
    out.append(f'{i}  </HorizontalLayout>')
    out.append(f'{i}  <RichEdit name="repeat_input_richedit" height="60" class="edit" tooltip="repeat_test_tip"/>')
    out.append(f'{i}  <HorizontalLayout height="32" childpadding="24">')
    out.append(f'{i}    <CheckBox name="winlockflag_option" width="200" text="winlock_text"/>')
    out.append(f'{i}    <CheckBox name="wflag_option" width="200" text="wflag_text"/>')
    out.append(f'{i}    <CheckBox name="6flag_option" width="200" text="six_key_text"/>')
    out.append(f'{i}    <Control/>')
    out.append(f'{i}    <Button name="windowdeviceset_0" width="220" height="30" class="flat" text="system_keyboard_settings_text"/>')
    out.append(f'{i}  </HorizontalLayout>')
    out.append(f'{i}  <Control/>')
    out.append(f'{i}</VerticalLayout>')
    return out


def led_ring(count, cx, cy, rx, ry, size, first=0):
    import math
    leds = []
    for k in range(count):
        a = 2 * math.pi * k / count - math.pi / 2
        leds.append((first + k, int(cx + rx * math.cos(a) - size / 2), int(cy + ry * math.sin(a) - size / 2)))
    return leds


def mouse_page():
    i = '  '
    out = picture_page_start('mouse', '<!-- The mouse page: the mouse picture with its buttons and lights, and the '
                             'recoil\n     patterns, the resolution stages, pointer and system settings. -->')
    out.append(f'{i}    <HorizontalLayout height="330">')
    out.append(f'{i}      <Control/>')
    out.append(f'{i}      <SelectPanel name="SelectPanel" width="320" height="320" valign="center" class="key_board" '
               f'bkimage="file=\'common/device_ico/mouse_body.svg\'">')
    # Left and right leave the middle button its column; the side buttons are wide enough for
    # a one-word label such as "Forward".
    buttons = [(0, 'L', 88, 40, 52, 80), (1, 'R', 180, 40, 52, 80), (2, 'M', 142, 70, 36, 40),
               (3, '4', 66, 150, 38, 40), (4, '5', 66, 196, 38, 40), (5, 'DPI', 142, 120, 36, 30),
               (6, '6', 216, 150, 38, 40), (7, '7', 216, 196, 38, 40), (8, '8', 142, 160, 36, 30),
               (9, '9', 118, 250, 36, 26), (10, '10', 166, 250, 36, 26)]
    for n, label, x, y, w, h in buttons:
        out.append(f'{i}        <DeviceKeyButton name="key_{n}" float="true" pos="{x},{y},{w},{h}" rawtext="{label}" '
                   f'class="key_cap" font="8" normalimage="key/key.svg" hotimage="key/key_hot.svg" '
                   f'pushedimage="key/key_pushed.svg" keysetimage="key/keyset.svg"/>')
    # Around the body, inside the panel and clear of the buttons.
    for n, x, y in led_ring(15, 160, 165, 119, 150, 18):
        out.append(f'{i}        <DeviceKeyButton name="light_{n}" float="true" pos="{x},{y},18,18" '
                   f'lightimage="key/light.svg" mouse="false"/>')
    out.append(f'{i}      </SelectPanel>')
    out.append(f'{i}      <Control/>')
    out.append(f'{i}    </HorizontalLayout>')
    out.append(f'{i}    <TabLayout name="device_key_function_switch">')
    for name in ('light_set_panel', 'key_set_panel', 'macro_set_panel'):
        out += later_panel(name, i * 3)
    out.append(f'{i}    </TabLayout>')
    out.append(f'{i}  </VerticalLayout>')
    # Sections of the section switch by the page's key-function mode: 10 recoil patterns (1),
    # 5 pointer (2: resolution stages and pointer settings), 4 the mouse's system settings (3).
    out.append(f'{i}  <Include source="XML/CustomControlXML/ShootControl.xml"/>')
    out += mouse_cursor_section(i * 2)
    out += mouse_system_section(i * 2)
    out.append(f'{i}</TabLayout>')
    out.append('  <Label name="text_test" visible="false"/>')
    out.append('</VerticalLayout>')
    return '\n'.join(out) + '\n'


def mouse_cursor_section(i):
    out = [f'{i}<VerticalLayout name="mouse_cursor_section" inset="24,16,24,16" childpadding="10">']
    out.append(f'{i}  <HorizontalLayout height="36" childpadding="8">')
    for n, text in enumerate(['dpi_stages_text', 'mouse_pointer_text']):
        sel = ' selected="true"' if n == 0 else ''
        out.append(f'{i}    <Option name="mouse_device_seting_option_{n}" width="160" group="mouse_setting_sections" '
                   f'class="segment" text="{text}"{sel}/>')
    out.append(f'{i}    <Control/>')
    out.append(f'{i}  </HorizontalLayout>')
    out.append(f'{i}  <TabLayout name="mouse_device_seting_switch">')
    out.append(f'{i}    <VerticalLayout name="mouse_dpi_section" childpadding="10">')
    for n in range(5):
        out.append(f'{i}      <HorizontalLayout name="DPI_layout_{n}" height="34" childpadding="10">')
        out.append(f'{i}        <CheckBox name="DPI_enable_check_{n}" width="28" valign="center" '
                   f'tooltip="dpi_enable_tip_{n}"/>')
        out.append(f'{i}        <Option name="DPI_select_check_{n}" width="100" group="dpi_stage" class="segment" '
                   f'rawtext="{n + 1}" tooltip="dpi_select_tip_{n}"/>')
        out.append(f'{i}        <Slider name="DPI_slider_{n}" width="420" min="0" max="100" valign="center" '
                   f'tooltip="dpi_slider_tip_{n}"/>')
        out.append(f'{i}        <Edit name="DPI_edit_{n}" width="90" numberonly="true" maxchar="5" '
                   f'tooltip="dpi_edit_tip_{n}"/>')
        out.append(f'{i}        <Button name="DPI_color_option_{n}" width="28" height="20" valign="center" '
                   f'class="colour_swatch" tooltip="dpi_colour_tip_{n}"/>')
        out.append(f'{i}        <Control/>')
        out.append(f'{i}      </HorizontalLayout>')
    out.append(f'{i}      <Control/>')
    out.append(f'{i}    </VerticalLayout>')
    out.append(f'{i}    <VerticalLayout name="mouse_pointer_section" childpadding="14">')
    for name, text, low, high in [('pointer_speed_slider', 'pointer_speed_text', 1, 20),
                                  ('scroll_speed_slider', 'scroll_speed_text', 1, 20),
                                  ('double_click_slider', 'double_click_text', 200, 900)]:
        out.append(f'{i}      <HorizontalLayout height="32" childpadding="12">')
        out.append(f'{i}        <Label width="220" class="section_title" text="{text}"/>')
        out.append(f'{i}        <Slider name="{name}" width="360" min="{low}" max="{high}" value="{low}" '
                   f'valign="center" tooltip="{text}"/>')
        out.append(f'{i}        <Control/>')
        out.append(f'{i}      </HorizontalLayout>')
    out.append(f'{i}      <HorizontalLayout height="32" childpadding="24">')
    out.append(f'{i}        <CheckBox name="pointer_precision_check" width="260" text="pointer_precision_text"/>')
    out.append(f'{i}        <CheckBox name="scrolls_page_check" width="260" text="scroll_page_text"/>')
    out.append(f'{i}        <Control/>')
    out.append(f'{i}      </HorizontalLayout>')
    out.append(f'{i}      <Control/>')
    out.append(f'{i}    </VerticalLayout>')
    out.append(f'{i}  </TabLayout>')
    out.append(f'{i}</VerticalLayout>')
    return out


def mouse_system_section(i):
    out = [f'{i}<VerticalLayout name="mouse_system_section" inset="24,16,24,16" childpadding="14">']
    out += repeat_delay_rows(i)
    out.append(f'{i}  <HorizontalLayout height="32">')
    out.append(f'{i}    <Control/>')
    out.append(f'{i}    <Button name="windowdeviceset_1" width="220" height="30" class="flat" '
               f'text="system_mouse_settings_text"/>')
    out.append(f'{i}  </HorizontalLayout>')
    out.append(f'{i}  <Control/>')
    out.append(f'{i}</VerticalLayout>')
    return out


def pad_page():
    i = '  '
    out = [HEADER + '<!-- The mouse pad page: the pad picture with the lights around its edge. -->',
           '<VerticalLayout name="mousepad_device_page" inset="16,8,16,8" childpadding="8">']
    out += section_tabs(i)
    out.append(f'{i}<HorizontalLayout height="330">')
    out.append(f'{i}  <Control/>')
    out.append(f'{i}  <SelectPanel name="mousepad_device_key_light" width="720" height="320" valign="center" '
               f'class="key_board" bkimage="file=\'common/device_ico/mousepad_body.svg\'">')
    # 15 lights: along the top edge, down the right, back along the bottom.
    spots = [(40 + 80 * k, 8) for k in range(9)] + [(696, 100), (696, 200)] + [(520 - 160 * k, 294) for k in range(4)]
    for n, (x, y) in enumerate(spots):
        out.append(f'{i}    <DeviceKeyButton name="light_{n}" float="true" pos="{x},{y},18,18" '
                   f'lightimage="key/light.svg" mouse="false"/>')
    out.append(f'{i}  </SelectPanel>')
    out.append(f'{i}  <Control/>')
    out.append(f'{i}</HorizontalLayout>')
    out += later_panel('light_set_panel', i)
    out.append(f'{i}<Control/>')
    out.append('</VerticalLayout>')
    return '\n'.join(out) + '\n'


def headset_page():
    i = '  '
    out = [HEADER + '<!-- The headset page: the headset picture with its lights; the voice, equaliser and\n'
           '     magic-voice sections. -->',
           '<VerticalLayout name="de6533_device_page" inset="16,8,16,8" childpadding="8">']
    out += section_tabs(i)
    out.append(f'{i}<Label name="headset_audio_banner" height="40" class="banner" wordwrap="true" visible="false"/>')
    out.append(f'{i}<HorizontalLayout height="330">')
    out.append(f'{i}  <Control/>')
    out.append(f'{i}  <SelectPanel name="SelectPanel" width="320" height="320" valign="center" class="key_board" '
               f'bkimage="file=\'common/device_ico/headset_body.svg\'">')
    for n, x, y in led_ring(13, 160, 170, 130, 130, 18):
        out.append(f'{i}    <DeviceKeyButton name="light_{n}" float="true" pos="{x},{y},18,18" '
                   f'lightimage="key/light.svg" mouse="false"/>')
    out.append(f'{i}  </SelectPanel>')
    out.append(f'{i}  <Control/>')
    out.append(f'{i}</HorizontalLayout>')
    # Section pages by the page's key-function mode: 1 lighting, 6 voice, 7 voice changer.
    out.append(f'{i}<TabLayout name="device_key_function_switch">')
    out += later_panel('light_set_panel', i * 2)
    out.append(f'{i}  <Include source="XML/CustomControlXML/Voice6533Control.xml"/>')
    out.append(f'{i}  <Include source="XML/CustomControlXML/MagicControl.xml"/>')
    out.append(f'{i}</TabLayout>')
    out.append(f'{i}<Control/>')
    out.append('</VerticalLayout>')
    return '\n'.join(out) + '\n'


def main():
    folder = os.path.join('skin', 'XML', 'DeviceXml')
    os.makedirs(folder, exist_ok=True)
    for name, text in [('keyboarddevice.xml', keyboard_page()), ('mousedevice.xml', mouse_page()),
                       ('mousepaddevice.xml', pad_page()), ('de6533device.xml', headset_page())]:
        with open(os.path.join(folder, name), 'w', encoding='utf-8') as f:
            f.write(text)


if __name__ == '__main__':
    main()
