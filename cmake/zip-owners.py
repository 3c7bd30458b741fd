#!/usr/bin/env python3
"""Zip members' owners: CPack's archive generator stores the builder's user
and group ids in every member's Unix extra field ("ux", 0x7875), so that two
builders' zips would differ.

    zip-owners.py --fix ZIP     sets them to root's (0 and 0) in place, in
                                the local headers and the central directory
    zip-owners.py ZIP           prints the ids each member records
"""
import struct
import sys


def extra_fields(data, start, length):
    """(offset of the field's body, tag, size) for each extra field."""
    pos = start
    while pos + 4 <= start + length:
        tag, size = struct.unpack_from("<HH", data, pos)
        yield pos + 4, tag, size
        pos += 4 + size


def owners(data, start, length, fix):
    """The ids in the "ux" fields there, set to 0 first when fix is true."""
    found = []
    for body, tag, size in extra_fields(data, start, length):
        if tag != 0x7875 or size < 3:
            continue
        uid_size = data[body + 1]
        gid_at = body + 3 + uid_size
        gid_size = data[gid_at - 1]
        if fix:
            data[body + 2 : body + 2 + uid_size] = bytes(uid_size)
            data[gid_at : gid_at + gid_size] = bytes(gid_size)
        uid = int.from_bytes(data[body + 2 : body + 2 + uid_size], "little")
        gid = int.from_bytes(data[gid_at : gid_at + gid_size], "little")
        found.append((uid, gid))
    return found


def main():
    fix = sys.argv[1:2] == ["--fix"]
    if len(sys.argv) != 2 + fix:
        sys.exit(__doc__)
    path = sys.argv[-1]
    with open(path, "rb") as f:
        data = bytearray(f.read())
    end = data.rfind(b"PK\x05\x06")
    if end < 0:
        sys.exit(f"{path}: not a zip archive")
    count, _, pos = struct.unpack_from("<HII", data, end + 10)
    for _ in range(count):
        if data[pos : pos + 4] != b"PK\x01\x02":
            sys.exit(f"{path}: no central directory entry at byte {pos}")
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", data, pos + 28)
        local = struct.unpack_from("<I", data, pos + 42)[0]
        name = data[pos + 46 : pos + 46 + name_length].decode("utf-8", "replace")
        if data[local : local + 4] != b"PK\x03\x04":
            sys.exit(f"{path}: no local header for {name} at byte {local}")
        local_name, local_extra = struct.unpack_from("<HH", data, local + 26)
        ids = owners(data, pos + 46 + name_length, extra_length, fix)
        ids += owners(data, local + 30 + local_name, local_extra, fix)
        if not fix:
            print(name, " ".join(f"{uid}:{gid}" for uid, gid in ids) or "-")
        pos += 46 + name_length + extra_length + comment_length
    if fix:
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
