"""Command-line face of the packed-value codec, for tests in other languages.

  packtool.py encode KIND:VALUE ...   prints the packed bytes as hex
  packtool.py decode HEX KIND ...     prints one decoded value per line
KIND is int, uint or str (a str value is hex of its 8-bit codes)."""

import sys

import protocol


def main(args):
    if args[:1] == ["encode"]:
        out = b""
        for item in args[1:]:
            kind, value = item.split(":", 1)
            if kind == "int":
                out += protocol.packint(int(value))
            elif kind == "uint":
                out += protocol.packuint(int(value))
            elif kind == "str":
                out += protocol.packstring(bytes.fromhex(value))
            else:
                raise SystemExit("unknown kind " + kind)
        print(out.hex())
        return 0
    if args[:1] == ["decode"] and len(args) >= 2:
        r = protocol.Reader(bytes.fromhex(args[1]))
        for kind in args[2:]:
            if kind == "int":
                print(r.int())
            elif kind == "uint":
                print(r.uint())
            elif kind == "str":
                print(r.string().encode("latin-1").hex())
            else:
                raise SystemExit("unknown kind " + kind)
        return 1 if r.overread or r.remaining() else 0
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
