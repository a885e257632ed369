"""The built VST3 as pedalboard, a third-party host library, sees it."""

import os

import pedalboard

EXPECTED_PARAMETERS = [
    "low_upward", "low_downward", "low_gain", "low_on",
    "mid_upward", "mid_downward", "mid_gain", "mid_on",
    "high_upward", "high_downward", "high_gain", "high_on",
    "crossover_low", "crossover_high", "depth", "time",
    "input_gain", "output_gain", "mix", "stack", "soft_clip", "power",
    "bypass",  # added by the framework's VST3 wrapper
]


def test_loads_as_an_effect_with_its_parameters(plugin):
    assert plugin.name == "Vozuzi Davaz"
    assert plugin.is_effect
    assert list(plugin.parameters.keys()) == EXPECTED_PARAMETERS


def test_default_value_texts(plugin):
    assert plugin.parameters["crossover_low"].string_value == "88.3 Hz"
    assert plugin.parameters["crossover_high"].string_value == "2.50 kHz"
    assert plugin.parameters["stack"].string_value == "x1"
    assert plugin.parameters["time"].string_value == "100 %"


def test_a_value_set_through_the_host_reads_back_as_text(plugin):
    plugin.parameters["input_gain"].raw_value = 0.75  # +12 dB on the -24 ... +24 range
    assert plugin.parameters["input_gain"].string_value == "+12.0 dB"
    plugin.parameters["stack"].raw_value = 1.0
    assert plugin.parameters["stack"].string_value == "x3"


def test_state_round_trip_restores_a_changed_value(plugin):
    plugin.parameters["depth"].raw_value = 0.75  # 150 %
    state = plugin.raw_state

    fresh = pedalboard.load_plugin(os.environ["VOZUZI_VST3_BUNDLE"])
    assert fresh.parameters["depth"].string_value == "100 %"
    fresh.raw_state = state
    assert fresh.parameters["depth"].string_value == "150 %"
