import os

import pedalboard
import pytest


@pytest.fixture
def plugin():
    """A fresh instance of the built VST3, loaded by pedalboard."""
    return pedalboard.load_plugin(os.environ["VOZUZI_VST3_BUNDLE"])
