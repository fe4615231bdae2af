# SPDX-License-Identifier: MIT
# bash completion for psri: it reads no arguments but --help and --version.
complete -W "--help --version" psri
