Quorvelle bitmap font ben12PT (demo stand-in)
