"""The mouse page's recoil editor: edit a bullet, save, and the emulated mouse's recoil area decodes
to the four pattern files, also after a restart. The update window against a local update service on
127.0.0.1: one row per item (the program and each connected product) with its state."""
import json
import os
import struct
import threading
from http.server import BaseHTTPRequestHandler, HTTPServer
from urllib.parse import parse_qs

from kestrune_e2e import Program, check, run_test, wait_until


def decode_recoil(blob):
    """The four guns of a recoil block as lists of (down, type, button, delay)."""
    check(len(blob) >= 24 and blob[0] == 0xAA and blob[1] == 0x55, "the recoil area starts with a block header")
    total, count = struct.unpack_from("<HH", blob, 2)
    check(count == 4, "the block holds four patterns")
    guns = []
    for g in range(4):
        at = struct.unpack_from("<H", blob, 16 + 2 * g)[0]
        n = struct.unpack_from("<H", blob, at)[0]
        events = []
        for i in range(n):
            lo, hi, kind, button = blob[at + 4 + 4 * i: at + 8 + 4 * i]
            events.append((bool(kind & 0x80), kind & 0x7F, button, lo | hi << 8))
        guns.append(events)
    return guns, total


def pattern_file(p, gun):
    with open(os.path.join(p.data_folder, "Mouse", "ShootData_%d.Shoot" % gun), encoding="utf-8") as f:
        events = json.load(f)["Events"]
    return [(e["Action"] == "down", e["Type"], e["Button"] & 0xFF, e["Delay"]) for e in events]


class UpdateService(BaseHTTPRequestHandler):
    """Answers every product key: the mouse has a newer firmware, the rest is current, the mouse
    pad's reply is not JSON."""
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0))).rstrip(b"\0").decode()
        key = parse_qs(body).get("app_key", [""])[0]
        version = parse_qs(body).get("version", ["0"])[0]
        if "KTP01" in key:
            reply = b"<html>not an answer</html>"
        else:
            newer = "KTM01" in key
            reply = json.dumps({"name": "", "version": "0200" if newer else version, "version_name": "2.0",
                                "path": "https://downloads.example/kestrune", "device_id": 1}).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


def test(p: Program):
    server = HTTPServer(("127.0.0.1", 0), UpdateService)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    p.env["KESTRUNE_UPDATE_URL"] = "http://127.0.0.1:%d/" % server.server_port
    p.env["KESTRUNE_UPDATE_ALLOW_LOOPBACK_HTTP"] = "1"  # plain http only to this loopback test server
    try:
        run_recoil_and_updates(p)
    finally:
        server.shutdown()


def run_recoil_and_updates(p: Program):
    p.start()
    p.click("Mouse", "check box", timeout=20)
    p.click("Recoil", "check box")
    p.find("Save to mouse", "push button")
    p.click("Gun 2", "check box")
    p.click("3", "check box")
    p.set_text("Horizontal move in pixels", "12")
    p.set_text("Vertical move in pixels", "7")
    p.set_text("Wait after the bullet in milliseconds", "90")
    p.click("Move right", "check box")  # now to the left
    check(p.exists("Move left", "check box"), "the direction says left")
    p.click("Save to mouse", "push button")
    wait_until(lambda: p.enabled("Save to mouse", "push button"), 15, "the recoil transfer to end")
    p.screenshot("recoil saved")

    files = [pattern_file(p, g) for g in range(4)]
    check(files[1][14:16] == [(True, 4, 12, 5), (False, 5, 7, 90)], "bullet 3 of gun 2 is in its file")
    blob = p.sim_read("mouse", "recoil")
    guns, _ = decode_recoil(blob)
    check(guns == files, "the mouse's recoil area decodes to the four pattern files")

    # The window's update list, from the tray's place in the settings.
    p.click("Settings", "push button")
    p.click("Software update", "push button")
    box = p.message_box()
    check(box is not None, "the update button asks whether to check now")
    p.click("OK", "push button", within=box)
    wait_until(lambda: p.exists("Updates are available", "label"), 30, "the update check to end")
    p.screenshot("updates")
    for row in ("Mouse: Update available", "Keyboard: Up to date", "Headset: Up to date", "AP: Up to date",
                "MousePad: The service's answer was unreadable"):
        check(p.exists(row, "label"), "the row says " + row)
    check(p.checked("Mouse", "check box"), "the row with the update is checked")
    check(p.exists("Download page", "push button"), "the newer item offers its download page")
    p.click("Later", "push button")
    p.settle(0.5)
    check(not p.exists("Updates are available", "label"), "Later closes the update window")

    p.restart()
    p.click("Mouse", "check box", timeout=20)
    p.click("Recoil", "check box")
    p.click("Gun 2", "check box")
    p.click("3", "check box")
    check(p.text("Horizontal move in pixels") == "12", "the bullet is kept after a restart")
    r = p.ctl("recoil", "show", "2")
    check(r.returncode == 0 and "bullet  3  dx  -12  dy    7  wait    90 ms" in r.stdout,
          "kestrunectl recoil show agrees")


run_test(test)
