"""The DDF library's status codes by name: ddf.status.NO_CHANNEL == 2, ...

The names are those of the library's status table (noChannel there, NO_CHANNEL here);
DdfError.status holds one of these numbers. A positive code is an error, a negative one a
note under which work went on, 0 good and 1 closed. text(code) says what a code means.
"""
import re as _re
from typing import Dict as _Dict

from . import _ddf


def _constant(name: str) -> str:
    return _re.sub(r"(?<=[a-z0-9])(?=[A-Z])", "_", name).upper()


NAMES: _Dict[int, str] = {}
for _code, _name, _text in _ddf._status_table():
    globals()[_constant(_name)] = _code
    NAMES[_code] = _constant(_name)
del _code, _name, _text


def __getattr__(name: str) -> int:
    # Every code is set above from the library's table; this only tells type checkers that
    # ddf.status.NAME is an int.
    raise AttributeError(f"module 'ddf.status' has no attribute {name!r}")


def text(code: int) -> str:
    """What a status code means ("no channel with that number")."""
    return _ddf.status_text(code)
