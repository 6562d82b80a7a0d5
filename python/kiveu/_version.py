# The library's four-part version, 1.6.0.2, is already a valid Python release
# number (PEP 440 allows any count of parts), so the package carries it as it is.
__version__ = "1.6.0.2"
