"""The markers of the swarm's end-to-end tests."""


def pytest_configure(config):
    config.addinivalue_line("markers", "engine: runs the engine, and so runs again through the "
                                       "engine's shared library (ZORBINEL_ENGINE)")
