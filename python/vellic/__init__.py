"""Decision-tree searches over NumPy arrays; the searches live in `vellic._native`."""
