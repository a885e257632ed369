"""The engine as a third-party host runs it: pedalboard loads the built VST3 and processes audio.

Parameters are set through raw_value, the host's normalised 0..1 value, before processing, so
the plug-in starts from them (its smoothed values are snapped when it is prepared).
"""

import numpy as np
import pytest

SAMPLE_RATE = 48000.0


def pink_noise(seconds, rms_db, seed=1, channels=2):
    """Pink noise (1/f power) at the given RMS level in dBFS, shaped in the frequency domain."""
    rng = np.random.default_rng(seed)
    n = int(SAMPLE_RATE * seconds)
    spectrum = np.fft.rfft(rng.standard_normal((channels, n)), axis=1)
    freqs = np.fft.rfftfreq(n, 1.0 / SAMPLE_RATE)
    freqs[0] = freqs[1]
    noise = np.fft.irfft(spectrum / np.sqrt(freqs), n=n, axis=1)
    noise *= 10.0 ** (rms_db / 20.0) / np.sqrt(np.mean(noise**2, axis=1, keepdims=True))
    return noise.astype(np.float32)


def process(plugin, audio, buffer_size=512):
    return plugin.process(audio, SAMPLE_RATE, buffer_size=buffer_size, reset=True)


def set_extreme_gain_staging(plugin):
    """In and out at +24 dB, soft clip on, three stages, every band's make-up at +12 dB."""
    plugin.parameters["input_gain"].raw_value = 1.0
    plugin.parameters["output_gain"].raw_value = 1.0
    plugin.parameters["soft_clip"].raw_value = 1.0
    plugin.parameters["stack"].raw_value = 1.0
    for band in ("low", "mid", "high"):
        plugin.parameters[f"{band}_gain"].raw_value = 1.0


@pytest.mark.parametrize("switch", ["mix", "power"])
def test_mix_zero_and_power_off_give_the_input_back_exactly(plugin, switch):
    set_extreme_gain_staging(plugin)
    plugin.parameters[switch].raw_value = 0.0
    audio = pink_noise(1.0, -12.0)

    output = process(plugin, audio)

    assert output.shape == audio.shape
    assert np.array_equal(output, audio)


def test_default_settings_process_pink_noise(plugin):
    audio = pink_noise(2.0, -20.0)

    output = process(plugin, audio)

    assert output.shape == audio.shape
    assert np.all(np.isfinite(output))
    difference = np.sqrt(np.mean((output - audio) ** 2))
    assert difference > 1e-3  # clearly processed, not passed through
    assert np.max(np.abs(output)) < 1.0  # and not blown up
