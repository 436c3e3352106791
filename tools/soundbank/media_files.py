"""Media bytes from their descriptions, whatever their format: a wave file (wave.py), MIDI track
media (midi.py), ADPCM (adpcm.py), encoded test media (preparation.py) or given bytes; and the
media lists of a bank description, which bank.py lays out and streamed.py writes as loose files.
"""

import json
import os

from . import adpcm, midi, preparation, wave
from .fields import Fields

# Media bytes by their description: fault variants and repeated builds of one bank synthesise
# each media once.
_media_cache = {}


def media_bytes(desc):
    """The bytes of a media description: a built wave file, MIDI track media ("midi",
    tools/soundbank/midi.py), or given bytes ("hex")."""
    if "hex" in desc:
        if len(desc) != 1:
            raise ValueError("media given as hex takes no other keys")
        return bytes.fromhex(desc["hex"])
    if "midi" in desc:
        return midi.media_bytes(desc)
    if str(desc.get("encoding", "")).startswith("adpcm"):
        return adpcm.media_bytes(desc)
    if "encoding" in desc:
        return preparation.encoded_media(desc)
    return wave.build(desc).serialise()


def _media_bytes(desc):
    key = json.dumps(desc, sort_keys=True)
    if key not in _media_cache:
        _media_cache[key] = media_bytes(desc)
    return _media_cache[key]


def media_list(description, base_dir, key="media", loose=None):
    """(id, bytes) of each media of a description's list (key "media": the bank's own; "streamed":
    the loose files, tools/soundbank/streamed.py). With a dict for loose, each media's loose copy
    (tools/soundbank/preparation.py) is put there by id."""
    media = []
    for index, entry in enumerate(description.get(key, [])):
        entry, loose_spec = preparation.split_loose(entry)
        fields = Fields("%s %d" % (key, index), entry)
        media_id = fields.id("id")
        fields.raw("dominant_hz")
        fields.raw("prefetch")  # streamed media: the bytes copied into the bank (streamed.py)
        if "file" in fields:
            with open(os.path.join(base_dir, fields.raw("file")), "rb") as source:
                data = source.read()
            fields.done()
        else:
            desc = {key: value for key, value in entry.items()
                    if key not in ("id", "dominant_hz", "role", "comment", "prefetch")}
            data = _media_bytes(desc)
        media.append((media_id, data))
        if loose is not None:
            loose[media_id] = data if loose_spec is None else _media_bytes(loose_spec)
    return media
