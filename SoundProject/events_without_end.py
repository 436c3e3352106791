#!/usr/bin/env python3
"""The events of a bank description whose play never ends by itself, written as a C++ header.

    python3 SoundProject/events_without_end.py Main.json -o EventsWithoutEnd.h

A play ends by itself when everything it starts ends: a sound plays its loops, a step playlist one
of its children, a segment its tracks. It never ends when something it may start repeats without
end: a sound whose loop count (property "loop_count", 58) is 0, a continuous playlist whose loop
count is 0, a music playlist with an item (a group or a segment) repeated 0 times. A container
(playlist, switch, layered, group, music switch) never ends when a node it may play may not: its
children, and the nodes its own fields name for it to play (a playlist's entries, a switch's
values, a music switch's decision tree), which the engine finds by id (a step playlist plays one
child a post, whatever its loop count). An event never ends when one of its
play actions' targets never ends, or one of the events it posts (a post runs under the same
playing id) never ends.

The game stops these plays when the object that posted them goes, and lets every other play go on
to its end (Source/Objects/EndlessEvents.h): so the list is the sound project's own word on it, and
a loop added to the project is stopped with its object without a line of the game changing.

The description is read through the bank writer's own readers (tools/soundbank), so that every
form the writer accepts for a value is read as the writer writes it: an id as a number, a "0x..."
string or a name; an item type or an action type by its name or its number; a property by its
name or its number, its value typed or not; a playlist's continuous flag as a key or in its flags.
What this script cannot follow stops the build with a message naming it, for whether such a play
ends is a decision to make here, not to guess: a play action's target of a kind it does not know, an
item or a chunk written as raw bytes, a count or a size written over the one of its list, a bank
cut short.
Standard library only.
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tools"))

from soundbank import actions, chunks, containers, dialogue, properties, source_plugins  # noqa: E402
from soundbank.fields import Fields  # noqa: E402

WITHOUT_END = 0
LOOP_COUNT = properties.PROPERTY_NAMES["loop_count"]
PLAY = actions.KIND_BY_NAME["play"]
POST_EVENT = actions.KIND_BY_NAME["post_event"]
KIND_OF_TYPE = {number: name for name, number in chunks.ITEM_TYPES.items()}
# Sounds end unless their own loop count is 0; containers unless a child may not (a continuous
# playlist also by its own loop count, a music playlist by its items' repeats); segments and tracks
# play once. (A "silence" item is written as a sound, and read as the writer writes it.)
CONTAINER_KINDS = ("playlist", "switch", "layered", "group", "music_switch", "music_playlist")
FINITE_MUSIC_KINDS = ("music_segment", "music_track")
# The keys with which an item, or a chunk of items, is written in a form other than its fields.
RAW_ITEM_KEYS = ("hex", "size")
RAW_CHUNK_KEYS = ("hex", "declared_size")


class UnknownForm(Exception):
    """A part of the description whose play this script cannot follow."""


class UnknownNode(UnknownForm):
    """A play action's target that is missing, or of a kind whose end this script does not know."""


def counted(fields, key, count_key):
    """The ids of a list whose count, when written, is the list's own."""
    listed = fields.ids(key)
    if count_key in fields and fields.int(count_key) != len(listed):
        raise UnknownForm("%s: %s %d is not the count of its %d %s" %
                          (fields.what, count_key, fields.int(count_key), len(listed), key))
    return listed


class Item:
    """One item of the description as the bank writer reads it."""

    def __init__(self, fields, kind):
        self.fields = fields
        self.kind = kind

    def readable(self):
        """The item's fields; an item written as raw bytes or with a size of its own is refused."""
        for key in RAW_ITEM_KEYS:
            if key in self.fields:
                raise UnknownForm("%s is written with %r: its play is not read" % (self.fields.what, key))
        return self.fields


def hierarchy_items(description):
    """Every item of the description's HIRC chunks, by category ("event", "action" or "node") and
    id."""
    if "truncate" in description:
        raise UnknownForm("the bank is cut short (\"truncate\"): which of its items load is not read")
    items = {"event": {}, "action": {}, "node": {}}
    for index, chunk in enumerate(description.get("chunks", [])):
        if isinstance(chunk, dict) and "raw" in chunk:
            raise UnknownForm("chunk %d is written as raw bytes: the items it may hold are not read" % index)
        if not isinstance(chunk, dict) or chunk.get("tag") != "HIRC":
            continue
        chunk_fields = Fields("chunk %d (HIRC)" % index, chunk)
        for key in RAW_CHUNK_KEYS:
            if key in chunk:
                raise UnknownForm("%s is written with %r: its items are not read" % (chunk_fields.what, key))
        written = source_plugins.expand(chunk_fields.raw("items", []))
        if "count" in chunk and chunk_fields.int("count") != len(written):
            raise UnknownForm("%s: count %d is not the count of its %d items" %
                              (chunk_fields.what, chunk_fields.int("count"), len(written)))
        for position, item in enumerate(written):
            fields = Fields("item %d of chunk %d (%s %s)" % (position, index, item.get("type"), item.get("id", "")), item)
            kind = KIND_OF_TYPE.get(chunks.written_item_type(fields))
            category = kind if kind in ("event", "action") else "node"
            if "id" not in fields:
                if category == "event":
                    raise UnknownForm("%s is an event with no id" % fields.what)
                continue  # its id lies in its raw bytes: nothing can name it
            item_id = fields.id("id")
            if item_id in items[category]:
                raise UnknownForm("%s: a second %s of id %d" % (fields.what, category, item_id))
            items[category][item_id] = Item(fields, kind)
    return items


def own_loop_count(fields):
    """A sound's loop count as the engine reads it: the first loop-count property of the list the
    writer writes, its 32 bits as an integer; 1 without one."""
    block = properties.property_list(fields.raw("props"), fields.optional_int("prop_count"))
    count = block[0]
    ids = block[1:1 + count]
    values = block[1 + count:]
    if len(ids) < count or len(values) < 4 * count:
        raise UnknownForm("%s: prop_count %d runs past its properties" % (fields.what, count))
    for index, prop in enumerate(ids):
        if prop == LOOP_COUNT:
            return int.from_bytes(values[4 * index:4 * index + 4], "little", signed=True)
    return 1


def music_items_without_end(fields):
    """Whether a music playlist's item tree repeats an item (group or segment) without end."""
    children = fields.raw("items", [])
    if "segment" not in fields and "child_count" in fields and fields.int("child_count") != len(children):
        raise UnknownForm("%s: child_count %d is not the count of its %d items" %
                          (fields.what, fields.int("child_count"), len(children)))
    if fields.int("repeat", 1) == WITHOUT_END:
        return True
    return any(music_items_without_end(Fields("playlist item", child)) for child in children)


def music_item_count(root):
    return 1 + sum(music_item_count(child) for child in root.get("items", []))


def playlist_entries(fields, children):
    """The ids of a playlist's entries (each [id, weight] or id; by default its children)."""
    given = fields.raw("entries")
    if given is None:
        listed = list(children)
    else:
        listed = [Fields("entry", {"id": entry[0] if isinstance(entry, list) else entry}).id("id") for entry in given]
    if "entry_count" in fields and fields.int("entry_count") != len(listed):
        raise UnknownForm("%s: entry_count %d is not the count of its %d entries" %
                          (fields.what, fields.int("entry_count"), len(listed)))
    return listed


def switch_values_children(fields):
    """The children a switch container's values name."""
    named = []
    for index, value in enumerate(fields.raw("values", [])):
        named += counted(Fields("%s value %d" % (fields.what, index), value), "children", "child_count")
    return named


def tree_leaves(fields):
    """The audio nodes at the leaves of a music switch's decision tree, read from the nodes the
    writer lays out level by level (12 bytes each; a leaf holds its node's id at byte 4, a node
    above the last level its first child's index and its child count)."""
    nodes, depth = dialogue.tree_nodes(fields.raw("tree"))
    count = len(nodes) // dialogue.NODE_LENGTH
    if "tree_size" in fields and fields.int("tree_size") != len(nodes):
        raise UnknownForm("%s: tree_size %d is not the size of its tree" % (fields.what, fields.int("tree_size")))
    levels = {0: 0}
    leaves = []
    for index in range(count):
        node = nodes[index * dialogue.NODE_LENGTH:(index + 1) * dialogue.NODE_LENGTH]
        if levels[index] == depth:
            leaves.append(int.from_bytes(node[4:8], "little"))
            continue
        first = int.from_bytes(node[4:6], "little")
        for child in range(first, first + int.from_bytes(node[6:8], "little")):
            levels[child] = levels[index] + 1
    return leaves


def music_playlist_segments(fields):
    """The segments a music playlist's item tree names."""
    segments = [fields.id("segment")] if "segment" in fields else []
    for child in fields.raw("items", []):
        segments += music_playlist_segments(Fields("playlist item", child))
    return segments


def played_children(fields, kind):
    """Every node a container may play: its children, and whatever else of its own fields names a
    node for it to play (the engine finds each by its id, listed among the children or not)."""
    children = counted(fields, "children", "child_count")
    if kind == "playlist":
        children += playlist_entries(fields, children)
    elif kind == "switch":
        children += switch_values_children(fields)
    elif kind == "music_switch":
        children += tree_leaves(fields)
    elif kind == "music_playlist" and fields.raw("playlist") is not None:
        children += music_playlist_segments(Fields("playlist item", fields.raw("playlist")))
    return list(dict.fromkeys(children))


class Hierarchy:
    def __init__(self, description):
        self.items = hierarchy_items(description)
        self.known = {}

    def never_ends(self, node_id, trail=()):
        if node_id in self.known:
            return self.known[node_id]
        if node_id in trail:
            return False  # a cycle of references (no bank holds one) is followed once
        item = self.items["node"].get(node_id)
        if item is None:
            raise UnknownNode("node %r is not in the description" % (node_id,))
        fields = item.readable()
        kind = item.kind
        if kind == "sound":
            verdict = own_loop_count(fields) == WITHOUT_END
        elif kind in CONTAINER_KINDS:
            verdict = self.repeats_without_end(fields, kind) or \
                any(self.never_ends(child, trail + (node_id,)) for child in played_children(fields, kind))
        elif kind in FINITE_MUSIC_KINDS:
            verdict = False
        else:
            raise UnknownNode("node %r is a %r: say in %s whether its play ends" % (node_id, kind, __file__))
        self.known[node_id] = verdict
        return verdict

    @staticmethod
    def repeats_without_end(fields, kind):
        """Whether a container repeats by itself without end: a continuous playlist of loop count
        0, a music playlist with an item repeated 0 times."""
        if kind == "playlist":
            continuous = containers.playlist_flags(fields) & containers.CONTINUOUS
            return bool(continuous) and fields.int("loop_count", 1) == WITHOUT_END
        if kind == "music_playlist":
            root = fields.raw("playlist")
            if root is None:
                return False
            if "item_count" in fields and fields.int("item_count") != music_item_count(root):
                raise UnknownForm("%s: item_count %d is not the count of its items" %
                                  (fields.what, fields.int("item_count")))
            return music_items_without_end(Fields("playlist item", root))
        return False

    def plays_without_end(self, event_id, trail=()):
        """Whether a play of the event, or of an event it posts, never ends."""
        if event_id in trail:
            return False  # an event that posts itself (the engine caps the nesting) is followed once
        event = self.items["event"].get(event_id)
        if event is None:
            raise UnknownForm("event %r, posted by an event, is not in the description" % (event_id,))
        for action_id in counted(event.readable(), "actions", "count"):
            action = self.items["action"].get(action_id)
            if action is None:
                continue  # an action the bank does not hold does nothing
            fields = action.readable()
            kind = (actions.action_type(fields) >> 8) & 0xFF
            if kind == PLAY:
                if fields.int("target_is_bus"):
                    raise UnknownNode("%s plays a bus" % fields.what)
                if self.never_ends(fields.id("target")):
                    return True
            elif kind == POST_EVENT and self.plays_without_end(fields.id("target"), trail + (event_id,)):
                return True
        return False


def events_without_end(description):
    """The ids of the events whose play never ends by itself, in ascending order."""
    hierarchy = Hierarchy(description)
    return sorted(event_id for event_id in hierarchy.items["event"] if hierarchy.plays_without_end(event_id))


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
    except (UnknownForm, ValueError) as error:
        # ValueError: a value the bank writer itself refuses (it names the item and the key).
        print("%s: %s" % (arguments.description, error), file=sys.stderr)
        return 1
    with open(arguments.output, "w", encoding="utf-8") as out:
        out.write(header(os.path.basename(arguments.description), events))
    return 0


if __name__ == "__main__":
    sys.exit(main())
