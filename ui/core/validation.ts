// Field checks of the sign-in pages.
export const EMAIL_PLACEHOLDER = 'you@example.com'

export function isValidEmail(text: string): boolean {
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test((text ?? '').trim())
}

/** A `redirect` query value that stays inside this app (a path, not another site). */
export function safeRedirect(value: unknown): string {
  const v: unknown = Array.isArray(value) ? value[0] : value
  return typeof v === 'string' && v.startsWith('/') && !v.startsWith('//') ? v : '/'
}

/** The service refuses shorter passwords; every form that sets one checks the same before sending. */
export const PASSWORD_MIN_LENGTH = 8
export const PASSWORD_TOO_SHORT = `Password must be at least ${PASSWORD_MIN_LENGTH} characters`
