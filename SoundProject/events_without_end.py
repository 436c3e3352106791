#!/usr/bin/env python3
"""The events of a bank description whose play never ends by itself, written as a C++ header.

    python3 SoundProject/events_without_end.py Main.json -o EventsWithoutEnd.h

A play ends by itself when everything it starts ends: a sound plays its loops, a step playlist one
of its children, a segment its tracks. It never ends when something it may start repeats without
end: a sound whose loop count (property "loop_count", 58) is 0, a continuous playlist whose loop
count is 0, a music playlist with an item (a group or a segment) repeated 0 times. A container
(playlist, switch, layered, group, music switch) never ends when one of its children may not (a
step playlist plays one child a post, whatever its loop count). An event never ends when one of its
play actions' targets never ends.

The game stops these plays when the object that posted them goes, and lets every other play go on
to its end (Source/Objects/EndlessEvents.h): so the list is the sound project's own word on it, and
a loop added to the project is stopped with its object without a line of the game changing.

A play action's target of a kind this script does not know stops it with a message: whether such a
node ends is a decision to make here, not to guess.
Standard library only.
"""
import argparse
import json
import os
import sys

WITHOUT_END = 0
LOOP_COUNT_KEYS = ("loop_count", "58")
# Sounds end unless their own loop count is 0; containers unless a child may not (a continuous
# playlist also by its own loop count, a music playlist by its items' repeats); segments and tracks
# play once.
SOUND_KINDS = ("sound", "silence")
CONTAINER_KINDS = ("playlist", "switch", "layered", "group", "music_switch")
FINITE_MUSIC_KINDS = ("music_segment", "music_track")


class UnknownNode(Exception):
    pass


def hierarchy_items(description):
    """Every item of the description's HIRC chunks, by its id as the description writes it."""
    items = {}
    for chunk in description.get("chunks", []):
        if chunk.get("tag") == "HIRC":
            for item in chunk.get("items", []):
                if "id" in item:
                    items[item["id"]] = item
    return items


def own_loop_count(item):
    props = item.get("props", {})
    if isinstance(props, list):
        props = {str(key): value for key, value in props}
    for key in LOOP_COUNT_KEYS:
        if key in props:
            value = props[key]
            return int(value.get("u32", value.get("i32", 1)) if isinstance(value, dict) else value)
    return 1


def music_items_without_end(item):
    """Whether a music playlist's item tree repeats an item (group or segment) without end."""
    if int(item.get("repeat", 1)) == WITHOUT_END:
        return True
    return any(music_items_without_end(child) for child in item.get("items", []))


class Hierarchy:
    def __init__(self, description):
        self.items = hierarchy_items(description)
        self.known = {}

    def never_ends(self, node_id, trail=()):
        if node_id in self.known:
            return self.known[node_id]
        if node_id in trail:
            return False  # a cycle of references (no bank holds one) is followed once
        item = self.items.get(node_id)
        if item is None:
            raise UnknownNode("node %r is not in the description" % (node_id,))
        kind = item.get("type")
        below = item.get("children", [])
        if kind in SOUND_KINDS:
            verdict = own_loop_count(item) == WITHOUT_END
        elif kind == "playlist":
            continuous_without_end = bool(item.get("continuous", False)) and int(item.get("loop_count", 1)) == WITHOUT_END
            verdict = continuous_without_end or any(self.never_ends(child, trail + (node_id,)) for child in below)
        elif kind in CONTAINER_KINDS:
            verdict = any(self.never_ends(child, trail + (node_id,)) for child in below)
        elif kind == "music_playlist":
            verdict = music_items_without_end(item.get("playlist", {})) or \
                any(self.never_ends(child, trail + (node_id,)) for child in below)
        elif kind in FINITE_MUSIC_KINDS:
            verdict = False
        else:
            raise UnknownNode("node %r is a %r: say in %s whether its play ends" % (node_id, kind, __file__))
        self.known[node_id] = verdict
        return verdict


def events_without_end(description):
    """The ids of the events whose play never ends by itself, in ascending order."""
    hierarchy = Hierarchy(description)
    actions = {item_id: item for item_id, item in hierarchy.items.items() if item.get("type") == "action"}
    found = []
    for item in hierarchy.items.values():
        if item.get("type") != "event":
            continue
        targets = [actions[action]["target"] for action in item.get("actions", [])
                   if action in actions and actions[action].get("action") == "play"]
        if any(hierarchy.never_ends(target) for target in targets):
            found.append(int(item["id"]))
    return sorted(found)


def header(description_name, events):
    lines = [
        "// Written by SoundProject/events_without_end.py from %s: the events whose play never ends by" % description_name,
        "// itself (a screen's music, a loop). Not to be edited: the build writes it again.",
        "#pragma once",
        "",
        "#include <ZK/SoundEngine/Common/ZkTypes.h>",
        "",
        "#include <array>",
        "",
        "namespace SoundProject",
        "{",
        "inline constexpr std::array<ZkUniqueID, %d> kEventsWithoutEnd = {{" % len(events),
    ]
    lines += ["    %du," % event for event in events]
    lines += ["}};", "} // namespace SoundProject", ""]
    return "\n".join(lines)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("description")
    parser.add_argument("-o", "--output", required=True)
    arguments = parser.parse_args(argv)
    with open(arguments.description, "r", encoding="utf-8") as source:
        description = json.load(source)
    try:
        events = events_without_end(description)
    except UnknownNode as error:
        print("%s: %s" % (arguments.description, error), file=sys.stderr)
        return 1
    with open(arguments.output, "w", encoding="utf-8") as out:
        out.write(header(os.path.basename(arguments.description), events))
    return 0


if __name__ == "__main__":
    sys.exit(main())
