#!/usr/bin/env python3
"""The events of a bank description whose play is not shown to end by itself, written as a C++ header.

    python3 SoundProject/events_without_end.py Main.json -o EventsWithoutEnd.h

The list is a proof turned round: an event is left off only where this script shows that every play
it can start ends by itself; every other event is listed. The game fades out a listed event's plays
when the object that posted them goes, and lets every other play go on to its end
(Source/Objects/EndlessEvents.h): an event listed although it ends costs at worst a one-shot faded
out as its object goes, while one left off although it never ends plays on for ever. So the list is
the sound project's own word on it, and a form of the bank writer this script does not know is
listed, not passed.

What the bank holds is read as the engine reads it. The bank writer (tools/soundbank) lays out each
"HIRC" chunk, and its bytes are walked item by item as the engine walks them (a type byte, a size,
the id that starts the body); raw chunks and the bank's appended bytes are walked the same way. An
item is read by its description's fields only where its bytes are the ones those fields make with
every count and size left to the writer: an item written as "hex", with a count or a size of its
own, or found in raw or appended bytes is known by its type and id alone, and whatever reaches it is
not shown to end. Neither is an id the bank holds twice (the engine reads some kinds again from the
second, and keeps the first of others).

An event ends by itself when each action it holds does:
- a play ends when its target does (a bus, or a node of a kind not below, is not shown to end);
- a post of an event runs that event under the same playing id: it ends when that event does,
  unless the posts come round to an event again (an event that posts itself with a delay plays
  for ever);
- a pause may hold a play for good: an event that pauses is not shown to end;
- stop, resume, the game-sync, property, node-flag and effect-slot kinds, a target notification,
  seek, break, a playlist reset and a trigger (its stinger plays under the music it sounds over)
  start nothing of their own;
- any other action, or one the bank does not hold, is not shown to end.
An event does not hold an action that an event before it in the bank listed: the engine keeps one
list through each action, and the second event's listing is dropped.

A node ends by itself when it is:
- a sound whose loop count (property 58) plus a draw from its random range is never 0 (a stored
  count other than 0 plays at least once), and whose source is media (a codec) or the engine's
  silence;
- a playlist container whose children and entries all end and which, continuous, loops a finite
  number of times (a loop count other than 0; a step playlist plays one child a post);
- a switch or a layered container that is not continuous, whose children (and the children its
  values name) all end: a continuous one listens to its group or game parameter until it is
  stopped;
- a group whose children all end (it plays nothing of its own; its children are asked all the same);
- a music segment whose tracks and stinger segments all end; a music track that plays no MIDI (its
  notes start a target of their own) and whose clips post events that all end;
- a music playlist whose tree's groups each repeat a finite number of times (a count of 1 or more,
  or a count other than 0 with a random range, which draws at least 1: 0 repeats without end and a
  negative count counts down through 65535 passes), and whose segments, children and transition
  and stinger segments all end (a leaf plays its repeats, or once for a count below 1, after which
  the playlist ends);
- never a music switch: it listens to its groups until it is stopped.

What this script cannot read stops the build with a message naming it: a bank cut short
("truncate"), a chunk with a size of its own ("declared_size"), raw or appended bytes that are not
whole chunks, a "HIRC" chunk whose count or an item whose size runs past its bytes, an item shorter
than its id. The engine refuses such a bank or reads it from bytes no description gives; whether
its plays end is a decision to make here, not to guess.
Standard library only.
"""
import argparse
import json
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tools"))

from soundbank import actions, chunks, containers, music, nodes, properties, source_plugins  # noqa: E402
from soundbank.fields import Fields  # noqa: E402

LOOP_COUNT = properties.PROPERTY_NAMES["loop_count"]
KIND_OF_TYPE = {number: name for name, number in chunks.ITEM_TYPES.items()}
ACTION_TYPE = chunks.ITEM_TYPES["action"]
EVENT_TYPE = chunks.ITEM_TYPES["event"]
PLUGIN_TYPE_CODEC = 1
# The action kinds that start no play and hold none: each acts once and is done.
KINDS_THAT_START_NOTHING = frozenset(
    actions.KIND_BY_NAME[name] for name in
    ("stop", "resume", "set_gain", "reset_gain", "set_node_flag", "clear_node_flag", "set_state",
     "set_game_parameter", "reset_game_parameter", "set_switch", "node_slot", "node_slot_reset", "notify",
     "trigger", "seek", "break", "reset_playlist") + tuple(
        name for name in actions.KIND_BY_NAME if name.startswith("set_property_")))
PLAY = actions.KIND_BY_NAME["play"]
POST_EVENT = actions.KIND_BY_NAME["post_event"]
CHUNK_HEADER_BYTES = 8
ITEM_HEADER_BYTES = 5
ID_BYTES = 4


class UnknownForm(Exception):
    """A part of the description whose loading this script cannot follow: the build stops."""


class Item:
    """One item the engine loads: its type byte, its id, and its description's fields when they
    give its bytes (None: known by type and id alone)."""

    def __init__(self, item_type, item_id, fields):
        self.item_id = item_id
        self.fields = fields
        self.kind = KIND_OF_TYPE.get(item_type)
        self.category = {ACTION_TYPE: "action", EVENT_TYPE: "event"}.get(item_type, "node")


class AnyMediaSize(dict):
    """Media sizes for laying out items: a size is a value in a sound's body, never its length, so
    the bank's media need not be made to walk its items."""

    def __contains__(self, media_id):
        return True

    def __missing__(self, media_id):
        return 0

    def get(self, media_id, default=None):
        return 0


def written_by_default(value):
    """The description with every count and size it writes over its lists taken out (the loop count
    is a value, not a count): what the writer makes of it when its lists give every count."""
    if isinstance(value, list):
        return [written_by_default(entry) for entry in value]
    if not isinstance(value, dict):
        return value
    return {key: written_by_default(entry) for key, entry in value.items()
            if key not in ("count", "size", "tree_size", "data_size") and
            not (key.endswith("_count") and key != "loop_count")}


def walk_hierarchy(body, what, described=None, bank_name=""):
    """The items of a "HIRC" body as the engine walks them; `described` gives the description of
    the item whose header lies at an offset (none for raw bytes)."""
    described = described or {}
    if len(body) < 4:
        raise UnknownForm("%s: its item count is cut short" % what)
    count = int.from_bytes(body[:4], "little")
    left = len(body) - 4
    if count > left // ITEM_HEADER_BYTES:
        raise UnknownForm("%s: count %d is more items than its bytes hold" % (what, count))
    items = []
    offset = 4
    for index in range(count):
        if left < ITEM_HEADER_BYTES:
            raise UnknownForm("%s: the count %d runs past its items (item %d has no header)" % (what, count, index))
        item_type = body[offset]
        size = int.from_bytes(body[offset + 1:offset + ITEM_HEADER_BYTES], "little")
        left -= ITEM_HEADER_BYTES
        where = "item %d of %s" % (index, what)
        if size > left:
            raise UnknownForm("%s: its size %d runs past the chunk" % (where, size))
        if size < ID_BYTES:
            raise UnknownForm("%s: its size %d is shorter than its id" % (where, size))
        left -= size
        item_body = body[offset + ITEM_HEADER_BYTES:offset + ITEM_HEADER_BYTES + size]
        fields = read_fields(described.get(offset), item_type, item_body, bank_name, where)
        items.append(Item(item_type, int.from_bytes(item_body[:ID_BYTES], "little"), fields))
        offset += ITEM_HEADER_BYTES + size
    return items


def read_fields(description, item_type, item_body, bank_name, where):
    """The fields of an item's description where they give the bytes the engine reads: not written
    as "hex", and written as the writer writes it with every count and size its own."""
    if description is None or "hex" in description:
        return None
    try:
        built_type, built_body, _ = chunks.hierarchy_item(written_by_default(description), bank_name, AnyMediaSize())
    except ValueError:
        return None
    if built_type != item_type or built_body != item_body:
        return None
    return Fields("%s (%s %s)" % (where, description.get("type"), description.get("id", "")), description)


def walk_chunks(data, what):
    """The items of the "HIRC" chunks of bytes that must hold whole chunks (raw or appended)."""
    items = []
    offset = 0
    index = 0
    while offset < len(data):
        if len(data) - offset < CHUNK_HEADER_BYTES:
            raise UnknownForm("%s are not whole chunks: a chunk header is cut short" % what)
        tag = data[offset:offset + 4]
        size = int.from_bytes(data[offset + 4:offset + CHUNK_HEADER_BYTES], "little")
        body = data[offset + CHUNK_HEADER_BYTES:offset + CHUNK_HEADER_BYTES + size]
        if len(body) < size:
            raise UnknownForm("%s are not whole chunks: chunk %d runs past them" % (what, index))
        if tag == b"HIRC":
            items += walk_hierarchy(body, "chunk %d (HIRC) of %s" % (index, what))
        offset += CHUNK_HEADER_BYTES + size
        index += 1
    return items


def bank_items(description):
    """Every item of the bank's "HIRC" chunks in the order the engine loads them."""
    bank = Fields("bank", description)
    if "truncate" in bank:
        raise UnknownForm("the bank is cut short (\"truncate\"): which of its items load is not read")
    name = bank.raw("name", "")
    items = []
    for index, chunk in enumerate(bank.raw("chunks", [])):
        fields = Fields("chunk %d" % index, chunk)
        if "raw" in fields:
            items += walk_chunks(fields.hex("raw"), "the raw bytes of chunk %d" % index)
            continue
        fields.what = "chunk %d (%s)" % (index, fields.raw("tag"))
        if "declared_size" in fields:
            raise UnknownForm("%s is written with a \"declared_size\": where the engine reads on is not read" % fields.what)
        if fields.raw("tag") != "HIRC":
            continue
        if "hex" in fields:
            items += walk_hierarchy(fields.hex("hex"), fields.what)
            continue
        body, places = chunks.laid_out_hierarchy(fields, name, AnyMediaSize())
        items += walk_hierarchy(body, fields.what, dict(places), name)
    if "append" in bank:
        items += walk_chunks(bank.hex("append"), "the bank's appended bytes (\"append\")")
    return items


def first_property(block, prop, pair_bytes):
    """The first value (4 bytes) or {minimum, maximum} pair (8 bytes) of `prop` in a property or
    range list as the writer lays it out (a count byte, the ids, then the values), as signed
    integers; None without one."""
    count = block[0]
    ids = block[1:1 + count]
    values = block[1 + count:]
    for index, found in enumerate(ids):
        if found == prop:
            value = values[pair_bytes * index:pair_bytes * (index + 1)]
            return struct.unpack("<%di" % (pair_bytes // 4), value)
    return None


def sound_loops_without_end(fields):
    """Whether a sound's loop count may come to 0: its stored count (1 without one) plus a draw
    between the two ends of its random range; a stored count other than 0 plays at least once."""
    stored = first_property(properties.property_list(fields.raw("props")), LOOP_COUNT, 4)
    if stored is None or stored[0] != 0:
        return False
    drawn = first_property(properties.range_list(fields.raw("ranges")), LOOP_COUNT, 8)
    return drawn is None or min(drawn) < 1


def source_ends(plugin):
    """Media (a codec) and the engine's silence end; another source plug-in is not known to."""
    return plugin & 0xF == PLUGIN_TYPE_CODEC or plugin == source_plugins.SILENCE_PLUGIN


def group_repeats_without_end(item):
    """Whether a music playlist group may repeat without end: a count of 0, or a negative count
    without a random range (it counts down through 65535 passes). Any other count other than 0
    with a range draws at least 1."""
    count, low, high = music.playlist_item_repeat(item)
    if count == 0:
        return True
    return count < 0 and low == 0 and high == 0


def music_tree(fields):
    """(whether a group of the music playlist's tree repeats without end, the segments it names)."""
    root = fields.raw("playlist")
    endless = False
    segments = []
    stack = [root] if root is not None else []
    while stack:
        item = Fields("%s playlist item" % fields.what, stack.pop())
        if "segment" in item:
            segments.append(item.id("segment"))
            continue
        endless = endless or group_repeats_without_end(item)
        stack += item.raw("items", [])
    return endless, segments


def music_segments_named(fields):
    """The segments a music node's stingers and transition rules name."""
    named = [Fields("stinger", stinger).id("segment") for stinger in fields.raw("stingers", [])]
    for rule in fields.raw("rules", []):
        segment = Fields("transition rule", rule).raw("segment")
        if segment is not None:
            named.append(Fields("transition segment", segment).id("id"))
    return [segment for segment in named if segment != 0]


def playlist_entries(fields):
    """The ids a playlist's entries name (each [id, weight] or an id; by default its children)."""
    return [Fields("entry", {"id": entry[0] if isinstance(entry, list) else entry}).id("id")
            for entry in fields.raw("entries") or []]


class Bank:
    """The proof over what the bank loads."""

    def __init__(self, description):
        self.items = {"event": {}, "action": {}, "node": {}}
        self.event_order = []
        for item in bank_items(description):
            found = self.items[item.category].setdefault(item.item_id, [])
            if item.category == "event" and not found:
                self.event_order.append(item.item_id)
            found.append(item)
        self.actions_of = self.listed_actions()
        self.verdicts = {}

    def only(self, category, item_id):
        """The one item of that id the bank holds, read; None when it holds none, more than one, or
        one that is not read."""
        found = self.items[category].get(item_id, [])
        return found[0] if len(found) == 1 and found[0].fields is not None else None

    def listed_actions(self):
        """The actions each event holds, in the order the bank loads the events: an action listed
        by an event before is not listed again (the engine drops the second listing). An event
        that is not read lists nothing here, so each event after it keeps what it names: more than
        the engine gives it, never less. None for an event naming an action the bank does not
        hold (the engine refuses it) or an event that is not read."""
        listed = set()
        holds = {}
        for event_id in self.event_order:
            fields = self.items["event"][event_id][0].fields  # the engine reads the first alone
            if fields is None:
                holds[event_id] = None
                continue
            own = []
            for action_id in fields.ids("actions"):
                if action_id not in self.items["action"]:
                    own = None
                    break
                if action_id not in listed:
                    listed.add(action_id)
                    own.append(action_id)
            holds[event_id] = own
        return holds

    def ends(self, key, trail=()):
        """Whether the play of ("event" or "node", id) is shown to end by itself."""
        if key in self.verdicts:
            return self.verdicts[key]
        if key in trail:
            return False  # a play that comes round to itself (a node in itself, an event posting itself)
        trail += (key,)
        category, item_id = key
        verdict = self.event_ends(item_id, trail) if category == "event" else self.node_ends(item_id, trail)
        self.verdicts[key] = verdict
        return verdict

    def event_ends(self, event_id, trail):
        if self.only("event", event_id) is None or self.actions_of.get(event_id) is None:
            return False
        for action_id in self.actions_of[event_id]:
            action = self.only("action", action_id)
            if action is None:
                return False
            fields = action.fields
            kind = (actions.action_type(fields) >> 8) & 0xFF
            if kind == PLAY:
                if fields.int("target_is_bus") or not self.ends(("node", fields.id("target")), trail):
                    return False
            elif kind == POST_EVENT:
                if not self.ends(("event", fields.id("target")), trail):
                    return False
            elif kind not in KINDS_THAT_START_NOTHING:
                return False
        return True

    def all_end(self, nodes_named, trail, events_posted=()):
        return all(self.ends(("node", node), trail) for node in nodes_named) and \
            all(self.ends(("event", event), trail) for event in events_posted)

    def node_ends(self, node_id, trail):
        node = self.only("node", node_id)
        if node is None:
            return False
        fields, kind = node.fields, node.kind
        if kind == "sound":
            return source_ends(nodes.source_plugin(fields)) and not sound_loops_without_end(fields)
        children = fields.ids("children")
        if kind == "playlist":
            continuous = containers.playlist_flags(fields) & containers.CONTINUOUS
            if continuous and fields.int("loop_count", 1) == 0:
                return False
            return self.all_end(children + playlist_entries(fields), trail)
        if kind == "switch":
            valued = [child for value in fields.raw("values", []) for child in Fields("switch value", value).ids("children")]
            return not nodes.continuous_flag(fields) and self.all_end(children + valued, trail)
        if kind == "layered":
            return not nodes.continuous_flag(fields) and self.all_end(children, trail)
        if kind == "group":
            return self.all_end(children, trail)
        if kind == "music_segment":
            return self.all_end(children + music_segments_named(fields), trail)
        if kind == "music_track":
            sources = [nodes.source_plugin(Fields("track source", source), music.TRACK_CODECS)
                       for source in fields.raw("sources", [])]
            posted = [Fields("clip", clip).id("event") for clip in fields.raw("clips", [])]
            return music.MIDI_CODEC not in sources and self.all_end([], trail, [e for e in posted if e != 0])
        if kind == "music_playlist":
            endless, segments = music_tree(fields)
            return not endless and self.all_end(children + segments + music_segments_named(fields), trail)
        return False  # a music switch, or a kind whose play is not known to end


def events_without_end(description):
    """The ids of the events whose play is not shown to end by itself, in ascending order."""
    bank = Bank(description)
    return sorted(event_id for event_id in bank.items["event"] if not bank.ends(("event", event_id)))


def header(description_name, events):
    lines = [
        "// Written by SoundProject/events_without_end.py from %s: the events whose play is not shown to" % description_name,
        "// end by itself (a screen's music, a loop). Not to be edited: the build writes it again.",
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
    except (UnknownForm, ValueError, struct.error) as error:
        # ValueError and struct.error: a value the bank writer itself refuses (it names the item
        # and the key, or the number that does not fit).
        print("%s: %s" % (arguments.description, error), file=sys.stderr)
        return 1
    with open(arguments.output, "w", encoding="utf-8") as out:
        out.write(header(os.path.basename(arguments.description), events))
    return 0


if __name__ == "__main__":
    sys.exit(main())
