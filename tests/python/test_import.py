import vellic._native


def test_module_imports():
    assert vellic._native.__doc__ == ""
