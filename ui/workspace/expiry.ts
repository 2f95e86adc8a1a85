const DAY_MS = 24 * 3600 * 1000

/** How long an invitation has left, in whole days rounded up: "expired", "tomorrow" or "in 3 days". */
export function expiryText(expiresAt: string, now: number = Date.now()): string {
  const days = Math.ceil((new Date(expiresAt).getTime() - now) / DAY_MS)
  if (!(days > 0)) return 'expired'
  if (days === 1) return 'tomorrow'
  return `in ${days} days`
}
