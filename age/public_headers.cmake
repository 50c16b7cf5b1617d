# The public header of norvane_age, by the path that users include; installed with it, and
# the only header of age/ that the tool may include.
set(NORVANE_AGE_PUBLIC_HEADERS norvane/age/norvane_age.h)
