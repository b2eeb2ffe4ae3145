"""A first look at vellic's native module."""
import vellic._native as native

print("vellic._native submodules:", native.__all__ if hasattr(native, "__all__") else [])
