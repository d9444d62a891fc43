#!/usr/bin/python3
"""What a screen reader finds in the running editor, through AT-SPI.

Usage: atspi_check.py <check> [argument]; exits 0 when the check holds,
1 with the reason on stderr when it does not (after a few seconds of
retries, since the program tells the reader of changes as they happen).
"""
import sys
import time

import pyatspi

APP = "robna_e"


def states(acc):
    return {pyatspi.stateToString(s) for s in acc.getState().getStates()}


def text_of(acc):
    try:
        t = acc.queryText()
    except NotImplementedError:
        return None
    return t.getText(0, -1)


def walk(acc):
    yield acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        a = desktop.getChildAtIndex(i)
        if a is not None and a.name == APP:
            return a
    raise AssertionError("the program is not on the reader's desktop")


def find(role, name=None, within=None):
    return [a for a in walk(within or app())
            if a.getRoleName() == role and (name is None or a.name == name)]


def reference_edits():
    for name in ("所有物件数", "資金総額", "所有カード数"):
        edits = find("text", name)
        assert len(edits) == 1, f"{name}: {len(edits)} edits of that name"
        s = states(edits[0])
        assert "read only" in s and "editable" not in s, f"{name}: states {sorted(s)}"


def note():
    expected = ["注意", "所有物件数", "資金総額", "所有カード数",
                "触るとゲームがおかしくなるので、ここでは参考数値を表示してます。（エディットできません）"]
    notes = [a for a in walk(app()) if (text_of(a) or "").startswith("注意")]
    assert len(notes) == 1, f"{len(notes)} objects read as the note"
    assert text_of(notes[0]).split("\n") == expected, repr(text_of(notes[0]))
    assert notes[0].childCount == 0, "the note's lines are offered on their own too"
    assert not find("label", "触るとゲームがおかしく"), "a line of the note is a label of its own"


def tabs(focused_name):
    """Only the picked tab is focused, and only while the strip has the focus."""
    lists = find("page tab list")
    assert len(lists) == 1, f"{len(lists)} tab strips"
    tabs = find("page tab", within=lists[0])
    assert [t.name for t in tabs] == ["Player1", "Player2", "Player3", "Player4"], \
        [t.name for t in tabs]
    focused = [t.name for t in tabs if "focused" in states(t)]
    selected = [t.name for t in tabs if "selected" in states(t)]
    want = [focused_name] if focused_name != "none" else []
    assert focused == want, f"focused tabs {focused}, expected {want}"
    assert len(selected) == 1, f"selected tabs {selected}"
    if want:
        assert selected == want, f"the focused tab {want} is not the picked one {selected}"


def help_window():
    docs = find("document frame")
    assert len(docs) == 1, f"{len(docs)} documents"
    s = states(docs[0])
    assert "focused" in s, f"the help text has no focus: {sorted(s)}"
    assert "editable" not in s and "read only" in s, sorted(s)
    assert "robna_e" in (text_of(docs[0]) or ""), "the help text is not offered as text"


def about():
    frames = [f for f in walk(app()) if f.name == "About..." and f.getRoleName() in ("dialog", "frame")]
    assert len(frames) == 1, f"{len(frames)} About windows"
    credits = [a for a in walk(frames[0]) if a.name == "クレジット"]
    assert len(credits) == 1, f"{len(credits)} credits"
    text = text_of(credits[0]) or ""
    for line in ("ろびなＰＡＬＳ", "改造プログラム", "Version 1.00"):
        assert line in text.split("\n") or f"\u3000{line}" in text.split("\n"), \
            f"{line!r} not a line of the credits {text!r}"
    assert "editable" not in states(credits[0]), sorted(states(credits[0]))
    pictures = [a for a in walk(frames[0]) if a.getRoleName() == "image"]
    assert len(pictures) == 2 and all(p.name for p in pictures), \
        [(p.name, sorted(states(p))) for p in pictures]


CHECKS = {"reference-edits": reference_edits, "note": note, "tabs": tabs,
          "help": help_window, "about": about}


def main():
    check = CHECKS[sys.argv[1]]
    args = sys.argv[2:]
    last = None
    for _ in range(30):
        try:
            check(*args)
            return 0
        except (AssertionError, LookupError, RuntimeError) as e:
            last = e
        except Exception as e:  # an object gone while it was read
            last = e
        time.sleep(0.2)
    print(f"{sys.argv[1]}: {last}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
