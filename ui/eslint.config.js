// Lint of the app, its unit tests, the build tooling and the end-to-end suite (`npm run lint`).
// Types are vue-tsc's job; this catches what compiles but is wrong (promises left floating,
// misuse of refs and props, leftovers).
import js from '@eslint/js'
import tseslint from 'typescript-eslint'
import pluginVue from 'eslint-plugin-vue'
import globals from 'globals'

export default tseslint.config(
  { ignores: ['dist/**', 'test-results/**', '.nuxt-ui/**', '.dist-*/**', 'auto-imports.d.ts', 'components.d.ts'] },

  js.configs.recommended,
  ...tseslint.configs.recommendedTypeChecked,
  ...pluginVue.configs['flat/recommended'],

  {
    files: ['**/*.ts', '**/*.vue'],
    languageOptions: {
      globals: globals.browser,
      parserOptions: {
        parser: tseslint.parser,
        projectService: true,
        extraFileExtensions: ['.vue'],
        tsconfigRootDir: import.meta.dirname,
      },
    },
    rules: {
      // Layout only: the templates keep short elements and their attributes on one line; formatting is not linted.
      'vue/max-attributes-per-line': 'off',
      'vue/singleline-html-element-content-newline': 'off',
      // An optional typed prop is `undefined` when absent and the components handle that; a default would restate it.
      'vue/require-default-prop': 'off',
      // A dialog hands its reactive form object to the shared field components, which fill it in; replacing a prop stays an error.
      'vue/no-mutating-props': ['error', { shallowOnly: true }],
      // `async` without `await` is how a promise-returning interface is met synchronously (sources, test doubles).
      '@typescript-eslint/require-await': 'off',
    },
  },

  // What every feature uses never depends on a feature: the router and layout that compose them live above.
  {
    files: ['core/**/*.ts', 'core/**/*.vue'],
    rules: {
      'no-restricted-imports': ['error', {
        patterns: [{
          regex: '^(\\.\\./)+(timer|calendar|organisation|reports|workspace|integrations|settings|admin|widget)(/|$)',
          message: 'core/ must not import a feature folder; move the composition to the app root (main.ts, router.ts).',
        }],
      }],
    },
  },

  // The end-to-end suite, the build config and the tooling run in Node, outside the app's tsconfig (which has
  // no Node types); they are linted without type information. The e2e files also hold code run in the page.
  {
    files: ['**/*.mjs', '**/*.js', 'vite.config.ts', 'tools/**'],
    ...tseslint.configs.disableTypeChecked,
    languageOptions: { ...tseslint.configs.disableTypeChecked.languageOptions, globals: { ...globals.node, ...globals.browser } },
  },
)
