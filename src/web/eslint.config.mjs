// SPDX-License-Identifier: MIT
// The rules the pages' scripts are held to: the mistakes a linter can
// find (undefined or unused names, unreachable code, comparisons that
// coerce), for scripts that run in any browser as plain ES5 functions.
export default [
  {
    files: ["**/*.js"],
    languageOptions: {
      ecmaVersion: 2015,
      sourceType: "script",
      globals: {
        window: "readonly", document: "readonly", location: "readonly", history: "readonly",
        getComputedStyle: "readonly", getSelection: "readonly", atob: "readonly",
      },
    },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules: {
      "no-undef": "error",
      "no-unused-vars": ["error", { args: "none" }],
      "no-unreachable": "error",
      "no-redeclare": "error",
      "no-shadow": "error",
      "no-dupe-keys": "error",
      "no-fallthrough": "error",
      "no-self-compare": "error",
      "no-use-before-define": ["error", { functions: false, variables: false }],
      "eqeqeq": "error",
      "no-implicit-globals": "error",
      "no-prototype-builtins": "error",
      "strict": "off",
    },
  },
];
