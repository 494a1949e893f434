Quorvelle bitmap font am10pt (demo stand-in, 1.0.0)
